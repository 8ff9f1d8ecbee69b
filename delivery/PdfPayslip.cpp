#include "delivery/PdfPayslip.h"

#include "common/Text.h"
#include "delivery/PayslipPage.h"
#include "payroll/Company.h"
#include "payroll/Payslip.h"
#include "platform/error/SlipError.h"
#include "platform/pdfcrypt/PdfCrypt.h"

#include <QDir>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <deque>
#include <future>

namespace delivery {

namespace {

constexpr int kListed = 20;

// The threads that draw, encrypt and write PDF files: one per processor, kept from one
// run to the next (each keeps the print font loaded).
struct FileWriters : QThreadPool {
    FileWriters() { setMaxThreadCount(QThread::idealThreadCount()); }
};
Q_GLOBAL_STATIC(FileWriters, fileWriters)

QString cannotMake(const slip::Error& e)
{
    return QStringLiteral("工资条不能生成（%1）").arg(e.message());
}

// A file drawn, encrypted (when a password is given) and written whole; empty, or why not.
QString makeFile(const std::function<QByteArray()>& draw, const std::optional<QByteArray>& password, const QString& path)
{
    try {
        const QByteArray page = draw();
        const QByteArray bytes = password ? pdfcrypt::EncryptPdf(page, *password) : page;
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            return QStringLiteral("文件不能写入（%1）").arg(f.errorString());
        return QString();
    } catch (const slip::Error& e) {
        return cannotMake(e);
    }
}

} // namespace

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

QString PdfPayslipFileName(const payroll::Payslip& slip)
{
    return SafeFileName(QStringLiteral("%1_%2_%3.pdf").arg(slip.month, slip.department.trimmed(), slip.name.trimmed()));
}

PdfRun WritePdfPayslips(const payroll::Company& company, const QString& month, const PdfRunOptions& options,
                        const PdfProgress& progress)
{
    payroll::MonthSlips read;
    try {
        read = payroll::ReadMonthSlips(company, month);
    } catch (const slip::Error&) {
        PdfRun run;
        run.readFailed = true;
        return run;
    }
    read.slips = payroll::InScope(std::move(read.slips), options.scope);
    std::vector<PrivatePdf> files;
    files.reserve(read.slips.size());
    for (const payroll::Payslip& slip : read.slips)
        files.push_back({slip.department, slip.name, PdfPayslipFileName(slip),
                         [&slip, &name = read.company] { return PayslipPdf(slip, name); }});
    return WritePrivatePdfs(company.conn(), files, options, progress);
}

PdfRun WritePrivatePdfs(db::Connection& conn, const std::vector<PrivatePdf>& files, const PdfRunOptions& options,
                        const PdfProgress& progress)
{
    PdfRun run;
    run.total = int(files.size());
    // Each file is drawn, encrypted and written by a thread of the pool; this thread looks
    // up the passwords (the database stays here), hands out the files and takes their
    // outcomes in order. A few files per thread are in flight, so that no thread waits.
    const size_t inFlight = size_t(std::max(1, fileWriters->maxThreadCount())) * 4;
    struct Pending {
        QString who;
        std::future<QString> why; // empty when written
    };
    std::deque<Pending> pending;
    QSet<QString> used;
    // The directory is read once: the passwords of every file come from it.
    std::map<QString, payroll::Employee> directory;
    QString directoryFault;
    if (options.encrypt) {
        try {
            directory = payroll::DirectoryByKey(conn);
        } catch (const slip::Error& e) {
            directoryFault = QStringLiteral("职员档案不能读取（%1）").arg(e.message());
        }
    }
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
    for (size_t i = 0; i < files.size() && !stop; ++i) {
        const PrivatePdf& file = files[i];
        const QString who = file.department.trimmed().isEmpty() ? file.name : file.department.trimmed() + QLatin1Char(' ') + file.name;
        QString why;
        std::optional<QByteArray> password;
        if (options.encrypt && !directoryFault.isEmpty()) {
            why = directoryFault;
        } else if (options.encrypt) {
            const auto entry = directory.find(payroll::EmployeeKey(file.department, file.name));
            if (const std::optional<QString> p = PasswordFor(entry == directory.end() ? std::nullopt : std::optional(entry->second),
                                                             options.rule, why))
                password = p->toUtf8();
            else if (why.isEmpty())
                why = QStringLiteral("没有密码");
        }
        if (!why.isEmpty()) {
            pending.push_back({who, ready(why)}); // never written unencrypted
        } else {
            // Two rows of one name in one department get files of their own.
            QString name = file.fileName;
            for (int n = 2; used.contains(name.toLower()); ++n)
                name = file.fileName.chopped(4) + QStringLiteral("_%1.pdf").arg(n);
            used.insert(name.toLower());
            auto task = std::make_shared<std::packaged_task<QString()>>(
                [draw = file.draw, password, path = QDir(options.folder).filePath(name)] { return makeFile(draw, password, path); });
            pending.push_back({who, task->get_future()});
            fileWriters->start([task] { (*task)(); });
        }
        while (pending.size() >= inFlight || (!pending.empty() && pending.front().why.wait_for(std::chrono::seconds(0)) == std::future_status::ready))
            finishOldest();
    }
    // What is in flight reads the files: it is waited for however the run ends.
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
