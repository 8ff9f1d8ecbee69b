#include "delivery/PdfPayslip.h"

#include "common/Text.h"
#include "data/ParameterRow.h"
#include "payitems/ItemSet.h"
#include "platform/db/Connection.h"
#include "platform/error/SlipError.h"
#include "platform/paper/Sheet.h"
#include "platform/pdfcrypt/PdfCrypt.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <deque>
#include <future>
#include <mutex>

namespace delivery {

namespace {

constexpr int kListed = 20;

// The threads that encrypt and write PDF files, kept from one run to the next: twice as
// many as processors, since each also waits for its file to reach the disk.
struct FileWriters : QThreadPool {
    FileWriters() { setMaxThreadCount(2 * QThread::idealThreadCount()); }
};
Q_GLOBAL_STATIC(FileWriters, fileWriters)

// Millimetres in points.
double mm(double millimetres)
{
    return millimetres / 25.4 * 72;
}

} // namespace

QStringList PasswordRuleCaptions()
{
    return {QStringLiteral("身份证号后6位"), QStringLiteral("手机号后6位"), QStringLiteral("职员档案中的工资条密码")};
}

QString PasswordRuleHint(PasswordRule rule)
{
    switch (rule) {
    case PasswordRule::IdCardLast6:
        return QStringLiteral("您身份证号的后6位（最后一位如为X请用大写X）");
    case PasswordRule::MobileLast6:
        return QStringLiteral("您登记的手机号的后6位");
    case PasswordRule::SlipPassword:
        return QStringLiteral("公司发给您的工资条密码");
    }
    return QString();
}

std::optional<QString> PasswordFor(const std::optional<Employee>& entry, PasswordRule rule, QString& why)
{
    if (!entry) {
        why = QStringLiteral("职员档案中没有此人");
        return std::nullopt;
    }
    switch (rule) {
    case PasswordRule::IdCardLast6:
        if (entry->idCard.isEmpty())
            why = QStringLiteral("没有身份证号");
        else if (!ValidIdCard(entry->idCard))
            why = QStringLiteral("身份证号无效");
        else
            return entry->idCard.right(6).toUpper();
        return std::nullopt;
    case PasswordRule::MobileLast6:
        if (entry->mobile.size() < 6) {
            why = QStringLiteral("没有手机号");
            return std::nullopt;
        }
        return entry->mobile.right(6);
    case PasswordRule::SlipPassword:
        if (entry->slipPassword.isEmpty()) {
            why = QStringLiteral("没有设置工资条密码");
            return std::nullopt;
        }
        return entry->slipPassword;
    }
    why = QStringLiteral("密码规则无效");
    return std::nullopt;
}

QByteArray PayslipPdf(const paysheet::Payslip& slip, const QString& company)
{
    const QSizeF a5Across(mm(210), mm(148));
    return paper::SheetPdf(a5Across, QStringLiteral("%1 %2 工资条").arg(company, slip.month), [&](paper::Sheet& sheet) {
        const QRectF area = QRectF(QPointF(0, 0), a5Across).adjusted(mm(12), mm(10), -mm(12), -mm(10));
        const QColor line(0x55, 0x55, 0x55);
        double y = area.top();

        // Title: the company, then the month.
        sheet.text(QRectF(area.left(), y, area.width(), mm(9)), company, 15, true, Qt::AlignCenter);
        y += mm(9);
        sheet.text(QRectF(area.left(), y, area.width(), mm(7)), QStringLiteral("%1 工资条").arg(slip.month), 11, false, Qt::AlignCenter);
        y += mm(9);

        // Who it is for.
        QStringList who{QStringLiteral("部门：") + slip.department, QStringLiteral("姓名：") + slip.name,
                        QStringLiteral("职务：") + slip.position.trimmed()};
        if (slip.format.showDays) {
            who << QStringLiteral("出勤天数：") + (slip.workDays.isNull() ? QString() : QString::number(slip.workDays.toDouble(), 'g', 10))
                << QStringLiteral("日工资：") + slip.amountText(slip.dayRate);
        }
        const double cellW = area.width() / who.size();
        for (int i = 0; i < who.size(); ++i)
            sheet.text(QRectF(area.left() + i * cellW, y, cellW, mm(6)), who[i], 9.5, false, Qt::AlignLeft | Qt::AlignVCenter);
        y += mm(8);

        // The items: earnings on the left, deductions on the right, each caption and amount.
        const std::vector<const paysheet::PayslipItem*> earnings = slip.shownItems(0), deductions = slip.shownItems(1);
        const int rows = std::max<int>({int(earnings.size()), int(deductions.size()), 1});
        const double footer = mm(6);
        const double remark = slip.remark.trimmed().isEmpty() ? 0 : mm(7);
        const double available = area.bottom() - y - footer - remark - mm(2);
        // Header, the item rows, the subtotal row and the net pay row.
        const double rowH = std::min(mm(7), available / (rows + 3));
        const double points = std::clamp(rowH * 0.62, 6.0, 10.0);
        const double half = area.width() / 2;
        const double captionW = half * 0.58;
        auto cell = [&](double x, double w, double top, const QString& text, int align, bool bold = false, bool shade = false) {
            sheet.cell(QRectF(x, top, w, rowH), text, points, bold, align, mm(0.25), line, mm(1.5), shade);
        };
        const double left = area.left(), right = area.left() + half;
        cell(left, captionW, y, QStringLiteral("应发项目"), Qt::AlignCenter, true, true);
        cell(left + captionW, half - captionW, y, QStringLiteral("金额"), Qt::AlignCenter, true, true);
        cell(right, captionW, y, QStringLiteral("扣款项目"), Qt::AlignCenter, true, true);
        cell(right + captionW, half - captionW, y, QStringLiteral("金额"), Qt::AlignCenter, true, true);
        y += rowH;
        for (int r = 0; r < rows; ++r) {
            const paysheet::PayslipItem* e = size_t(r) < earnings.size() ? earnings[r] : nullptr;
            const paysheet::PayslipItem* d = size_t(r) < deductions.size() ? deductions[r] : nullptr;
            cell(left, captionW, y, e ? e->caption : QString(), Qt::AlignLeft);
            cell(left + captionW, half - captionW, y, e ? slip.amountText(e->amount) : QString(), Qt::AlignRight);
            cell(right, captionW, y, d ? d->caption : QString(), Qt::AlignLeft);
            cell(right + captionW, half - captionW, y, d ? slip.amountText(d->amount) : QString(), Qt::AlignRight);
            y += rowH;
        }
        cell(left, captionW, y, QStringLiteral("应发合计"), Qt::AlignLeft, true, true);
        cell(left + captionW, half - captionW, y, slip.amountText(slip.earningsTotal), Qt::AlignRight, true, true);
        cell(right, captionW, y, QStringLiteral("扣款合计"), Qt::AlignLeft, true, true);
        cell(right + captionW, half - captionW, y, slip.amountText(slip.deductionsTotal), Qt::AlignRight, true, true);
        y += rowH;
        cell(left, captionW, y, QStringLiteral("实发工资"), Qt::AlignLeft, true, true);
        cell(left + captionW, area.width() - captionW, y, slip.amountText(slip.netPay), Qt::AlignRight, true, true);
        y += rowH + mm(2);
        if (remark > 0) {
            sheet.text(QRectF(area.left(), y, area.width(), remark), QStringLiteral("备注：") + slip.remark.trimmed(), 9, false,
                       Qt::AlignLeft | Qt::AlignVCenter, true);
        }
        sheet.text(QRectF(area.left(), area.bottom() - footer, area.width(), footer),
                   QStringLiteral("本工资条仅供本人查阅，请妥善保管。如有疑问，请与公司财务联系。"), 7.5, false, Qt::AlignCenter, false,
                   QColor(0x77, 0x77, 0x77));
    });
}

QByteArray EncryptPdf(const QByteArray& pdf, const QString& userPassword)
{
    return pdfcrypt::EncryptPdf(pdf, userPassword.toUtf8()); // its error names the cause already
}

QString DefaultPdfFolder(const QString& programFolder, const QString& name)
{
    const QString folder = programFolder + QStringLiteral("PDF/") + SafeFileName(name);
    QDir().mkpath(folder);
    return folder;
}

QString PdfPayslipFileName(const paysheet::Payslip& slip)
{
    return SafeFileName(QStringLiteral("%1_%2_%3.pdf").arg(slip.month, slip.department.trimmed(), slip.name.trimmed()));
}

MonthSlips ReadMonthSlips(db::Connection& conn, const QString& month)
{
    const data::ParameterRow para = data::ReadParameterRow(conn);
    std::vector<payitems::PayItem> items =
        payitems::MonthItems(conn, month, payitems::ItemType::Earnings, payitems::Reader::Payslips).items;
    for (payitems::PayItem& item : payitems::MonthItems(conn, month, payitems::ItemType::Deductions, payitems::Reader::Payslips).items)
        items.push_back(std::move(item));
    return {para.entName.toString(), paysheet::MonthPayslips(conn, month, items, paysheet::FormatOf(para))};
}

PdfRun WritePdfPayslips(db::Connection& conn, const QString& month, const PdfRunOptions& options, const PdfProgress& progress)
{
    MonthSlips month_;
    try {
        month_ = ReadMonthSlips(conn, month);
    } catch (const slip::Error&) {
        PdfRun run;
        run.readFailed = true;
        return run;
    }
    month_.slips = paysheet::InScope(std::move(month_.slips), options.scope);
    std::vector<PrivatePdf> files;
    files.reserve(month_.slips.size());
    for (const paysheet::Payslip& slip : month_.slips)
        files.push_back({slip.department, slip.name, PdfPayslipFileName(slip),
                         [&slip, &company = month_.company] { return PayslipPdf(slip, company); }});
    return WritePrivatePdfs(conn, files, options, progress);
}

namespace {

QString cannotMake(const slip::Error& e)
{
    return QStringLiteral("工资条不能生成（%1）").arg(e.message());
}

// A file encrypted (when keys are given) and written whole; empty, or why not.
QString writeFile(const QByteArray& page, const pdfcrypt::R6Keys* keys, const QString& path)
{
    try {
        const QByteArray bytes = keys ? pdfcrypt::EncryptPdf(page, *keys) : page;
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            return QStringLiteral("文件不能写入（%1）").arg(f.errorString());
        return QString();
    } catch (const slip::Error& e) {
        return cannotMake(e);
    }
}

// Files whose keys are made together. The keys are begun as soon as the passwords are
// known, before the pages are drawn; a file is encrypted and written once it has both
// its page and its keys, by whichever of the two came last.
struct KeyedFiles {
    std::vector<QByteArray> passwords;
    std::vector<QString> paths;
    std::vector<std::promise<QString>> written;
    std::mutex lock; // over what follows
    std::vector<QByteArray> pages;
    std::vector<char> drawn;
    std::vector<pdfcrypt::R6Keys> keys;
    bool keysMade = false;
    QString keysFault;

    size_t add(const QByteArray& password, const QString& path)
    {
        passwords.push_back(password);
        paths.push_back(path);
        written.emplace_back();
        pages.emplace_back();
        drawn.push_back(0);
        return passwords.size() - 1;
    }

    // With the lock held, once both are there.
    void write(const std::shared_ptr<KeyedFiles>& self, size_t i)
    {
        if (!keysFault.isEmpty())
            written[i].set_value(keysFault);
        else
            fileWriters->start([self, i] { self->written[i].set_value(writeFile(self->pages[i], &self->keys[i], self->paths[i])); });
    }

    static void makeKeys(const std::shared_ptr<KeyedFiles>& self)
    {
        fileWriters->start([self] {
            std::vector<pdfcrypt::R6Keys> keys;
            QString fault;
            try {
                keys = pdfcrypt::MakeR6Keys(self->passwords);
            } catch (const slip::Error& e) {
                fault = cannotMake(e);
            }
            const std::lock_guard<std::mutex> hold(self->lock);
            self->keys = std::move(keys);
            self->keysFault = fault;
            self->keysMade = true;
            for (size_t i = 0; i < self->drawn.size(); ++i)
                if (self->drawn[i])
                    self->write(self, i);
        });
    }

    static void drew(const std::shared_ptr<KeyedFiles>& self, size_t i, QByteArray page)
    {
        const std::lock_guard<std::mutex> hold(self->lock);
        self->pages[i] = std::move(page);
        self->drawn[i] = 1;
        if (self->keysMade)
            self->write(self, i);
    }
};

} // namespace

PdfRun WritePrivatePdfs(db::Connection& conn, const std::vector<PrivatePdf>& files, const PdfRunOptions& options,
                        const PdfProgress& progress)
{
    PdfRun run;
    run.total = int(files.size());
    // Pages are drawn here, one after the other; encrypting and writing a file goes on
    // beside the next pages, on the writers' threads. Passwords are looked up a batch
    // ahead of the drawing, and the keys of a batch are made together (their password
    // hashes side by side) while its pages are drawn. At most kInFlight files are drawn
    // and not yet done. The database stays on this thread.
    constexpr size_t kBatch = 64;
    constexpr size_t kInFlight = 2 * kBatch;
    struct Planned {
        QString who, why, path; // why: the reason it is not written, known before drawing
        std::shared_ptr<KeyedFiles> keyed;
        size_t slot = 0;
    };
    std::vector<Planned> plan(files.size());
    QSet<QString> used;
    auto prepare = [&](size_t from) {
        const size_t to = std::min(files.size(), from + kBatch);
        auto keyed = std::make_shared<KeyedFiles>();
        for (size_t i = from; i < to; ++i) {
            const PrivatePdf& file = files[i];
            Planned& p = plan[i];
            p.who = file.department.trimmed().isEmpty() ? file.name : file.department.trimmed() + QLatin1Char(' ') + file.name;
            std::optional<QString> password;
            try {
                if (options.encrypt)
                    password = PasswordFor(FindEmployee(conn, file.department, file.name), options.rule, p.why);
            } catch (const slip::Error& e) {
                p.why = QStringLiteral("职员档案不能读取（%1）").arg(e.message());
            }
            if (options.encrypt && !password) {
                if (p.why.isEmpty())
                    p.why = QStringLiteral("没有密码");
                continue; // never written unencrypted
            }
            // Two rows of one name in one department get files of their own.
            QString name = file.fileName;
            for (int n = 2; used.contains(name.toLower()); ++n)
                name = file.fileName.chopped(4) + QStringLiteral("_%1.pdf").arg(n);
            used.insert(name.toLower());
            p.path = QDir(options.folder).filePath(name);
            if (password) {
                p.keyed = keyed;
                p.slot = keyed->add(password->toUtf8(), p.path);
            }
        }
        if (!keyed->passwords.empty())
            KeyedFiles::makeKeys(keyed);
    };

    struct Pending {
        QString who;
        std::future<QString> why; // empty when written
    };
    std::deque<Pending> pending;
    int done = 0;
    bool stop = false;
    auto finishOldest = [&] {
        Pending p = std::move(pending.front());
        pending.pop_front();
        const QString why = p.why.get();
        if (why.isEmpty())
            ++run.written;
        else
            run.notWritten << QStringLiteral("%1（%2）").arg(p.who, why);
        ++done;
        if (progress && !progress(done, run.total) && !stop) {
            stop = true;
            run.stopped = done < run.total;
        }
    };
    auto ready = [](const QString& why) {
        std::promise<QString> p;
        p.set_value(why);
        return p.get_future();
    };
    size_t prepared = 0;
    for (size_t i = 0; i < files.size() && !stop; ++i) {
        // The batch after this one is prepared before this one is drawn.
        while (prepared < files.size() && prepared <= i + kBatch) {
            prepare(prepared);
            prepared += kBatch;
        }
        Planned& p = plan[i];
        if (!p.why.isEmpty()) {
            pending.push_back({p.who, ready(p.why)});
        } else {
            QByteArray page;
            try {
                page = files[i].draw();
            } catch (const slip::Error& e) {
                pending.push_back({p.who, ready(cannotMake(e))});
            }
            if (!page.isEmpty() && p.keyed) {
                pending.push_back({p.who, p.keyed->written[p.slot].get_future()});
                KeyedFiles::drew(p.keyed, p.slot, std::move(page));
            } else if (!page.isEmpty()) {
                auto task = std::make_shared<std::packaged_task<QString()>>(
                    [page = std::move(page), path = p.path] { return writeFile(page, nullptr, path); });
                pending.push_back({p.who, task->get_future()});
                fileWriters->start([task] { (*task)(); });
            }
        }
        while (pending.size() >= kInFlight)
            finishOldest();
    }
    while (!pending.empty())
        finishOldest();
    return run;
}

QString PdfRunSummary(const PdfRun& run, const QString& what)
{
    if (run.readFailed)
        return QStringLiteral("读取工资数据发生错误，没有生成%1！").arg(what);
    QString text = (run.stopped ? QStringLiteral("生成%1已停止！") : QStringLiteral("生成%1结束！")).arg(what);
    text += QStringLiteral("\n共生成%1个文件。").arg(run.written);
    if (run.notWritten.isEmpty())
        return text;
    text += QStringLiteral("\n%1人没有生成：%2").arg(run.notWritten.size()).arg(run.notWritten.mid(0, kListed).join(QStringLiteral("、")));
    if (run.notWritten.size() > kListed)
        text += QStringLiteral("等%1人").arg(run.notWritten.size());
    return text;
}

} // namespace delivery
