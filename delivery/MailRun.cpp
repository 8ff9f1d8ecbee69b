#include "delivery/MailRun.h"

#include "common/Clock.h"
#include "platform/db/Connection.h"
#include "platform/error/SlipError.h"

#include <QHash>
#include <QScopeGuard>
#include <QThreadPool>

#include <deque>
#include <future>

namespace delivery {

MonthRecipients ReadMonthRecipients(db::Connection& conn, const QString& month)
{
    MonthSlips month_ = ReadMonthSlips(conn, month);
    const std::map<QString, MailLogLine> log = LatestMailLog(conn, month);
    QHash<QString, QString> addresses; // the directory's, read once
    for (const Employee& e : ReadDirectory(conn))
        addresses.insert(EmployeeKey(e.department, e.name), e.email.trimmed());
    MonthRecipients out;
    out.company = month_.company;
    for (paysheet::Payslip& slip : month_.slips) {
        MailRecipient r;
        const QString listed = addresses.value(EmployeeKey(slip.department, slip.name));
        r.email = !listed.isEmpty() ? listed : slip.email.trimmed();
        const auto found = log.find(EmployeeKey(slip.department, slip.name));
        if (found != log.end())
            r.last = found->second;
        r.slip = std::move(slip);
        out.recipients.push_back(std::move(r));
    }
    return out;
}

MailRun SendPayslipMails(db::Connection& conn, const QString& month, const QString& company,
                         const std::vector<const MailRecipient*>& recipients, const MailSettings& settings,
                         PasswordRule rule, MailSender& sender, const MailProgress& progress)
{
    // The next few payslips are drawn and encrypted beside the sending, at most kAhead at a
    // time, on the shared pool's threads (which keep their fonts loaded from one payslip to
    // the next); the database and the connection stay on this thread, and messages go out
    // in the recipients' order.
    constexpr size_t kAhead = 4;
    struct Made {
        std::optional<QByteArray> pdf;
        QString why; // when there is no PDF
    };
    struct Prepared {
        const MailRecipient* recipient;
        std::future<Made> made;
    };
    auto prepare = [&](const MailRecipient* r) -> Prepared {
        QString why;
        std::optional<QString> password;
        try {
            password = PasswordFor(FindEmployee(conn, r->slip.department, r->slip.name), rule, why);
        } catch (const db::DbError&) {
            throw;
        } catch (const slip::Error& e) {
            why = e.message();
        }
        if (!password) {
            std::promise<Made> none;
            none.set_value({std::nullopt, why});
            return {r, none.get_future()};
        }
        auto task = std::make_shared<std::packaged_task<Made()>>([slip = &r->slip, company, password = *password]() -> Made {
            try {
                return {EncryptPdf(PayslipPdf(*slip, company), password), QString()};
            } catch (const slip::Error& e) {
                return {std::nullopt, e.message()};
            }
        });
        std::future<Made> made = task->get_future();
        QThreadPool::globalInstance()->start([task] { (*task)(); });
        return {r, std::move(made)};
    };

    MailRun run;
    const int total = int(recipients.size());
    std::deque<Prepared> ahead;
    // What is made ahead reads the recipients: it is waited for however the run ends.
    const auto waitForAhead = qScopeGuard([&ahead] {
        for (Prepared& p : ahead)
            p.made.wait();
    });
    size_t next = 0;
    int done = 0;
    while (next < recipients.size() || !ahead.empty()) {
        while (next < recipients.size() && ahead.size() < kAhead)
            ahead.push_back(prepare(recipients[next++]));
        const MailRecipient* r = ahead.front().recipient;
        Made made = ahead.front().made.get();
        ahead.pop_front();
        const paysheet::Payslip& slip = r->slip;
        if (!made.pdf) {
            LogNotMade(conn, month, slip.department, slip.name, r->email, made.why, Clock::now());
            ++run.failed;
        } else {
            OutgoingMail mail;
            mail.to = r->email;
            mail.toName = slip.name;
            const QString hint = PasswordRuleHint(rule);
            mail.subject = FillTemplate(settings.subject, company, month, slip.department, slip.name, hint);
            mail.body = FillTemplate(settings.body, company, month, slip.department, slip.name, hint);
            mail.attachmentName = PdfPayslipFileName(slip);
            mail.attachment = std::move(*made.pdf);
            const qint64 line = LogSending(conn, month, slip.department, slip.name, r->email, Clock::now());
            const SendResult result = sender.send(mail);
            LogOutcome(conn, line, result, Clock::now());
            ++(result.sent ? run.sent : run.failed);
        }
        ++done;
        if (progress && !progress(done, total)) {
            run.stopped = done < total;
            break; // what was made ahead is let go unsent and unlogged
        }
    }
    return run;
}

QString MailRunSummary(const MailRun& run)
{
    QString text = run.stopped ? QStringLiteral("发送已停止！") : QStringLiteral("发送结束！");
    text += QStringLiteral("\n成功发送%1封").arg(run.sent);
    if (run.failed > 0)
        text += QStringLiteral("，%1封失败（原因见状态栏）").arg(run.failed);
    return text + QStringLiteral("。");
}

} // namespace delivery
