/*
 * Wraps a libzip handle for reading a backup archive or updating it. The constructor opens the
 * handle and throws ArchiveError with the library's message when it cannot. Every later failure
 * goes through fail, which adds the archive path and the handle's last error. Files given to
 * putFile are read only when close writes the archive, so they must still exist then. Close clears
 * the handle, so the destructor discards the archive only when close was never reached or failed.
 */
#include "maintenance/Archive.h"

#include <QFile>
#include <QStringDecoder>

#include <sys/stat.h>
#include <zip.h>

namespace maintenance {

namespace {

constexpr zip_uint32_t kDeflateLevel = 6;

// Copies the library's text for an open error code into a QString before zip_error_fini releases
// the error record.
QString openErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Names from other tools may be GBK; ours are UTF-8.
QString memberName(const char* raw)
{
    const QByteArray bytes(raw);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8.decode(bytes);
    // Only a UTF-8 decoding error, such as bytes that form no valid UTF-8, switches the whole name
    // to GBK.
    if (utf8.hasError()) {
        QStringDecoder gbk("GBK");
        name = gbk.decode(bytes);
    }
    return name;
}

} // namespace

ZipArchive::ZipArchive(const QString& path, Mode mode)
    : m_path(path)
{
    int code = 0;
    // Read mode also has the library check the archive's consistency on open. Update creates a
    // missing file and keeps an existing archive's members.
    const int flags = mode == Mode::Read ? (ZIP_RDONLY | ZIP_CHECKCONS) : ZIP_CREATE;
    m_zip = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (!m_zip)
        throw ArchiveError(QStringLiteral("Cannot open the archive '%1': %2").arg(path, openErrorText(code)));
}

ZipArchive::~ZipArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

void ZipArchive::fail(const QString& what) const
{
    throw ArchiveError(QStringLiteral("%1 in '%2': %3").arg(what, m_path, QString::fromUtf8(zip_strerror(m_zip))));
}

std::vector<ArchiveMember> ZipArchive::members() const
{
    std::vector<ArchiveMember> out;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // ZIP_FL_ENC_RAW returns the stored name bytes undecoded, so memberName chooses the
        // encoding.
        if (zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0)
            fail(QStringLiteral("Cannot read member %1").arg(i));
        ArchiveMember m;
        m.index = i;
        m.name = memberName(st.name);
        // A size the library does not report reads as 0, so extract then accepts a member only
        // when it yields no bytes.
        m.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        m.packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
        if (st.valid & ZIP_STAT_MTIME)
            m.modified = QDateTime::fromSecsSinceEpoch(qint64(st.mtime));
        m.isFolder = m.name.endsWith(QLatin1Char('/'));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // The file mode sits in the high 16 bits of the external attributes only for entries
        // marked as made on Unix. For any other entry, isLink stays false.
        if (zip_file_get_external_attributes(m_zip, zip_uint64_t(i), 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX)
            m.isLink = ((attributes >> 16) & S_IFMT) == S_IFLNK;
        out.push_back(m);
    }
    return out;
}

qint64 ZipArchive::find(const QString& name) const
{
    return zip_name_locate(m_zip, name.toUtf8().constData(), 0);
}

void ZipArchive::putFile(const QString& name, const QString& file, const QDateTime& modified)
{
    zip_source_t* source = zip_source_file(m_zip, QFile::encodeName(file).constData(), 0, -1);
    if (!source)
        fail(QStringLiteral("Cannot read '%1'").arg(file));
    const zip_int64_t index = zip_file_add(m_zip, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    // The archive takes the source only when the add succeeds, so the source is freed here on
    // failure.
    if (index < 0) {
        zip_source_free(source);
        fail(QStringLiteral("Cannot add '%1'").arg(name));
    }
    if (zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0
        || zip_file_set_mtime(m_zip, zip_uint64_t(index), time_t(modified.toSecsSinceEpoch()), 0) != 0)
        fail(QStringLiteral("Cannot add '%1'").arg(name));
}

void ZipArchive::extract(const ArchiveMember& member, const QString& file) const
{
    zip_file_t* in = zip_fopen_index(m_zip, zip_uint64_t(member.index), 0);
    if (!in)
        fail(QStringLiteral("Cannot read '%1'").arg(member.name));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        zip_fclose(in);
        throw ArchiveError(QStringLiteral("Cannot write '%1': %2").arg(file, out.errorString()));
    }
    char buffer[64 * 1024];
    qint64 total = 0;
    zip_int64_t n = 0;
    bool written = true;
    // The library checks the member's checksum once it is read to the end.
    // Never more than the member says it holds: a member that inflates past its size is damaged.
    while ((n = zip_fread(in, buffer, sizeof buffer)) > 0 && total <= member.size) {
        // After a failed write, the short-circuit skips later writes while reading goes on. The
        // failure is reported once the handle is closed.
        written = written && out.write(buffer, n) == n;
        total += n;
    }
    // The message is taken before zip_fclose, because it belongs to the handle that call frees.
    const QString readError = n < 0 ? QString::fromUtf8(zip_file_strerror(in)) : QString();
    zip_fclose(in);
    // Closing flushes the file first, so a failed flush shows in out.error() below.
    out.close();
    if (n < 0)
        throw ArchiveError(QStringLiteral("'%1' in '%2' is damaged: %3").arg(member.name, m_path, readError));
    if (!written || out.error() != QFile::NoError)
        throw ArchiveError(QStringLiteral("Cannot write '%1': %2").arg(file, out.errorString()));
    // With size 100000 and 64 KiB reads, chunks of 65536 and 34464 bring total to 100000, and the
    // next read returns 0. A member that inflates further stops the loop with total above size,
    // and one that ends early leaves it below; both cases land here.
    if (total != member.size)
        throw ArchiveError(QStringLiteral("'%1' in '%2' is incomplete").arg(member.name, m_path));
}

void ZipArchive::close()
{
    // On failure the handle stays set, so the destructor still discards it.
    if (zip_close(m_zip) != 0)
        fail(QStringLiteral("Cannot write the archive"));
    m_zip = nullptr;
}

} // namespace maintenance
