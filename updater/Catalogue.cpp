/*
 * Reads a signed update catalogue and applies the files it names. ParseCatalogue turns the bytes
 * into lines that each carry a version. SelectEntries keeps the entries above the installed
 * version, along with the greatest version met. CheckCatalogue refuses everything unless the
 * Ed25519 signature verifies, the catalogue is not older than the installed version, and every
 * selected SQL or CLIENT entry states a size and hash. ApplyUpdates then runs the SQL entries
 * batch by batch, calls the reconnect callback, copies the CLIENT entries into the program folder,
 * and records the target version only when every copy succeeded; names failing IsSafeLocalName are
 * skipped.
 */
#include "updater/Catalogue.h"

#include "common/Text.h"
#include "common/uCommon.h"
#include "platform/db/Connection.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <openssl/evp.h>

#include <memory>

namespace updater {

namespace {

// Every version is exactly this many ASCII digits, so comparing two versions as strings orders
// them as numbers; SelectEntries and CheckCatalogue compare them that way.
constexpr int kVersionBytes = 10;

// Folders in a catalogue may be written the Windows way.
QString localPath(const QString& name)
{
    // Example: "SQL\a.sql" becomes "SQL/a.sql", which Qt's file functions and the ".." check in
    // IsSafeLocalName both read as two parts.
    return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool isVersion(const QByteArray& field)
{
    // A short field such as "12345" fails here and is not padded, so ParseCatalogue refuses its
    // line.
    if (field.size() != kVersionBytes)
        return false;
    for (char c : field)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

QString Entry::text() const
{
    // An entry with neither tag nor local name renders as empty rather than as "[]" followed by a
    // tab and the remote name.
    if (tag.isEmpty() && localName.isEmpty())
        return QString();
    return QLatin1Char('[') + tag + QLatin1Char(']') + localName + QLatin1Char('\t') + remoteName;
}

Entry SplitEntry(const QString& entry)
{
    Entry e;
    const qsizetype close = entry.indexOf(QLatin1Char(']'));
    // left(close).mid(1) drops the first character, taken to be '['. Without any ']' the tag is
    // empty and the whole text is split as names. Example: "[SQL]up.sql<TAB>up.sql" gives the tag
    // "SQL".
    e.tag = close < 0 ? QString() : entry.left(close).mid(1);
    const QStringList fields = (close < 0 ? entry : entry.mid(close + 1)).split(QLatin1Char('\t'));
    e.localName = fields.value(0);
    e.remoteName = fields.value(1);
    // Size and hash are kept only together and only when both parse; otherwise size stays -1 and
    // sha256 empty, and CheckCatalogue later refuses the entry if it is a CLIENT or SQL one.
    if (fields.size() >= 4) {
        bool ok = false;
        const qint64 size = fields[2].trimmed().toLongLong(&ok);
        const QByteArray hash = QByteArray::fromHex(fields[3].trimmed().toLatin1());
        // fromHex skips characters that are not hex digits, so 64 characters with one stray
        // character give 31 bytes. Both checks together accept only 64 clean hex digits.
        if (ok && size >= 0 && hash.size() == 32 && fields[3].trimmed().size() == 64) {
            e.size = size;
            e.sha256 = hash;
        }
    }
    return e;
}

std::vector<CatalogueLine> ParseCatalogue(const QByteArray& bytes)
{
    // The size is checked before the bytes are copied or split.
    if (bytes.size() > kMaxCatalogueBytes)
        throw CatalogueError(QStringLiteral("更新目录文件过大（%1字节，最多%2字节）").arg(bytes.size()).arg(kMaxCatalogueBytes));
    QByteArray text = bytes;
    // Dropping the byte order mark makes the first line's version start at byte 0.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    std::vector<CatalogueLine> lines;
    // Blank lines are counted too, so the number in an error message is the line's number in the
    // file.
    int number = 0;
    for (QByteArray line : text.split('\n')) {
        ++number;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // The version is the first ten bytes of the line as written.
        const QByteArray version = line.left(kVersionBytes);
        if (!isVersion(version))
            throw CatalogueError(QStringLiteral("更新目录第%1行的版本号“%2”不是10位数字")
                                     .arg(number)
                                     .arg(FromGbk(version.left(20))));
        // The version holds only digits, so a Latin-1 decode is exact; the rest of the line is
        // GBK.
        lines.push_back({QString::fromLatin1(version), FromGbk(line.mid(kVersionBytes))});
    }
    return lines;
}

Selection SelectEntries(const std::vector<CatalogueLine>& lines, const QString& installedVersion)
{
    Selection s;
    // With no newer line the target stays the installed version. With an empty installed version
    // every version compares greater, so every line's entry is selected.
    s.targetVersion = installedVersion;
    QSet<QString> taken;
    // The walk runs from the last line back, and taken is keyed on the whole entry text. A
    // repeated entry is therefore kept once, from the last line that names it.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->version > installedVersion && !taken.contains(it->entry)) {
            taken.insert(it->entry);
            s.entries.push_back(SplitEntry(it->entry));
        }
        // Every line raises both versions, including lines at or below the installed one, so the
        // target ends as the greater of the installed and newest versions. Example: installed
        // "0000000005", lines "0000000003" and "0000000007" select only the second line's entry,
        // and both versions become "0000000007".
        if (s.targetVersion < it->version)
            s.targetVersion = it->version;
        if (s.newestVersion < it->version)
            s.newestVersion = it->version;
    }
    return s;
}

bool SignatureValid(const QByteArray& catalogue, const QByteArray& signatureBase64, const QByteArray& publicKeyBase64)
{
    // Malformed base64 decodes to the wrong length, and the function returns false before any
    // OpenSSL call.
    const QByteArray signature = QByteArray::fromBase64(signatureBase64.trimmed());
    const QByteArray key = QByteArray::fromBase64(publicKeyBase64.trimmed());
    if (signature.size() != 64 || key.size() != 32)
        return false;
    // Both unique_ptrs free their OpenSSL objects on every return below.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                    size_t(key.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no digest (null here) and is verified in one shot by EVP_DigestVerify over the
    // whole message, so the catalogue bytes are passed exactly as fetched, byte order mark and CRs
    // included.
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(catalogue.constData()), size_t(catalogue.size()))
           == 1;
}

void CheckCatalogue(const QByteArray& catalogue, const QByteArray& signatureBase64, const QByteArray& publicKeyBase64,
                    const Selection& selection, const QString& installedVersion)
{
    // A missing key is refused first, so an empty key never reaches SignatureValid.
    if (publicKeyBase64.trimmed().isEmpty())
        throw CatalogueError(QStringLiteral("没有设置验证更新的公钥（IIS.INI的UpdateKey），不能确认更新来自软件的发布者"));
    if (!SignatureValid(catalogue, signatureBase64, publicKeyBase64))
        throw CatalogueError(QStringLiteral("更新目录的签名不正确"));
    // With no installed version there is nothing to compare, so this check is skipped.
    if (!installedVersion.isEmpty() && selection.newestVersion < installedVersion)
        throw CatalogueError(QStringLiteral("更新目录的版本（%1）比已安装的版本（%2）旧").arg(selection.newestVersion, installedVersion));
    // Tags are compared exactly, in that case; entries with any other tag may lack a size and
    // hash.
    for (const Entry& e : selection.entries)
        if ((e.tag == QLatin1String("CLIENT") || e.tag == QLatin1String("SQL")) && e.size < 0)
            throw CatalogueError(QStringLiteral("更新目录没有写明文件%1的大小和校验值").arg(e.localName));
}

bool FileMatches(const QString& path, const Entry& entry)
{
    QFile f(path);
    // The size is compared before any hashing, so a file of the wrong length is never read. An
    // entry without a stated size never matches.
    if (entry.size < 0 || !f.open(QIODevice::ReadOnly) || f.size() != entry.size)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the device to its end and returns false on a read error.
    return hash.addData(&f) && hash.result() == entry.sha256;
}

bool IsSafeLocalName(const QString& localName)
{
    const QString path = localPath(localName);
    // Rejects "/x", "C:x" and "C:\x" (a colon as second character). Empty parts, as in "a//b", and
    // "." are accepted.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || (path.size() >= 2 && path.at(1) == QLatin1Char(':')))
        return false;
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

bool ReadGbkLines(const QString& path, QStringList& lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QString text = FromGbk(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines = text.split(QLatin1Char('\n'));
    // Text ending with a line break splits into a trailing empty element. Only that one is
    // dropped; blank lines before it stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line end of the last line
    return true;
}

bool IsBatchSeparator(const QString& line)
{
    QString t = line;
    // Strips every character with a code of 32 or less, tabs and control characters included, so "
    // go<TAB>" is a separator.
    while (!t.isEmpty() && t.front().unicode() <= 32)
        t.remove(0, 1);
    while (!t.isEmpty() && t.back().unicode() <= 32)
        t.chop(1);
    return t.compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0;
}

QStringList SplitBatches(const QStringList& lines)
{
    QStringList batches;
    QString batch;
    // Example: lines "a", "GO", "b" give the batches "a\r\n" and "b\r\n". Separator lines never
    // enter a batch, and a batch of blank lines only is dropped.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (IsBatchSeparator(lines[i])) {
            if (!batch.trimmed().isEmpty())
                batches << batch;
            batch.clear();
            continue;
        }
        batch += lines[i] + QStringLiteral("\r\n");
        // No GO follows the last line, so it flushes the batch in progress.
        if (i == lines.size() - 1 && !batch.trimmed().isEmpty())
            batches << batch;
    }
    return batches;
}

int ExeASQLFile(db::Connection& conn, const QString& path)
{
    QStringList lines;
    if (!ReadGbkLines(path, lines))
        return 0;
    int failed = 0;
    for (const QString& batch : SplitBatches(lines)) {
        try {
            // Only slip::Error is caught here; any other exception leaves this function.
            conn.executeScript(batch);
        } catch (const slip::Error&) {
            ++failed; // scripts are written to be run again; the next batch still runs
        }
    }
    return failed;
}

ApplyResult ApplyUpdates(db::Connection& conn, const std::vector<Entry>& entries, const QString& updateFolder,
                         const QString& programFolder, const QString& targetVersion,
                         const std::function<void()>& reconnect, const std::function<void(const QString&)>& status)
{
    auto say = [&](const QString& text) {
        if (status)
            status(text);
    };
    ApplyResult result;
    // Each entry of a tag (as written: "sql" is no tag), newest last in the catalogue and so
    // applied first; unsafe names refused.
    auto eachEntry = [&](const char* tag, const std::function<void(const QString& name)>& apply) {
        // Walks the given vector from its end to its start. A refused name is only reported: the
        // version write below looks at notReplaced alone.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->tag != QLatin1String(tag))
                continue;
            if (IsSafeLocalName(it->localName))
                apply(it->localName);
            else
                result.refused << it->localName;
        }
    };
    say(QStringLiteral("文件下载完成，正在更新数据库结构……"));
    eachEntry("SQL", [&](const QString& name) {
        say(QStringLiteral("正在更新脚本：") + name);
        // The count of failed batches is not looked at, so a failing script does not stop the
        // scripts after it or the copies.
        ExeASQLFile(conn, updateFolder + QStringLiteral("SQL/") + localPath(name));
        say(QStringLiteral("更新脚本：") + name + QStringLiteral("完成"));
    });
    // Called once, after every script and before any copy, so the copies and the version write run
    // on the reopened connection.
    if (reconnect)
        reconnect();
    eachEntry("CLIENT", [&](const QString& name) {
        say(QStringLiteral("正在更新客户端更新文件：") + name);
        const QString target = programFolder + localPath(name);
        // A missing destination folder is not made: that file stays as it was.
        if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
            result.notReplaced << name;
            return;
        }
        try {
            CopyFileData(updateFolder + QStringLiteral("CLIENT/") + localPath(name), target);
        } catch (const slip::Error&) {
            result.notReplaced << name;
        }
    });
    // The version moves on only when every client file is in place: the next run tries again.
    if (result.notReplaced.isEmpty()) {
        try {
            // The version is bound as a parameter, not pasted into the statement.
            conn.execute(QStringLiteral("Update TPara Set ClientVer=?"), {targetVersion});
            result.versionWritten = true;
        } catch (const slip::Error&) {
            // not written: the next run offers the same update again
        }
    }
    return result;
}

} // namespace updater
