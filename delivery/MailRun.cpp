#include "delivery/MailRun.h"
#include "delivery/PayslipPage.h"
#include "payroll/Company.h"

#include "common/Clock.h"
#include "platform/db/Connection.h"
#include "platform/error/SlipError.h"
#include "platform/pdfcrypt/PdfCrypt.h"

#include <QHash>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <future>
#include <thread>

namespace delivery {

namespace {

constexpr int kMakerNice = 10; // added to the nice value of the threads that make payslips
constexpr int kPumpMs = 50;    // between looks at the window while a message is on the wire

// The threads that make the payslips of e-mails, kept from one run to the next: each keeps
// the print font loaded.
Q_GLOBAL_STATIC(QThreadPool, payslipMakers)

// The one thread messages go out on, kept from one message to the next.
struct OneThread : QThreadPool {
    OneThread() { setMaxThreadCount(1); }
};
Q_GLOBAL_STATIC(OneThread, wireThread)

} // namespace

MonthRecipients ReadMonthRecipients(const payroll::Company& company, const QString& month)
{
    payroll::MonthSlips month_ = payroll::ReadMonthSlips(company, month);
    const std::map<QString, MailLogLine> log = LatestMailLog(company.conn(), month);
    QHash<QString, QString> addresses; // the directory's, read once
    for (const payroll::Employee& e : payroll::ReadDirectory(company.conn()))
        addresses.insert(payroll::EmployeeKey(e.department, e.name), e.email.trimmed());
    MonthRecipients out;
    out.company = month_.company;
    for (payroll::Payslip& slip : month_.slips) {
        MailRecipient r;
        const QString listed = addresses.value(payroll::EmployeeKey(slip.department, slip.name));
        r.email = !listed.isEmpty() ? listed : slip.email.trimmed();
        const auto found = log.find(payroll::EmployeeKey(slip.department, slip.name));
        if (found != log.end())
            r.last = found->second;
        r.slip = std::move(slip);
        out.recipients.push_back(std::move(r));
    }
    return out;
}

MailRun SendPayslipMails(db::Connection& conn, const QString& month, const QString& company,
                         const std::vector<const MailRecipient*>& recipients, const MailSettings& settings,
                         PasswordRule rule, MailSender& sender, const MailProgress& progress, const MailOutcome& outcome)
{
    // Three things go on at once, each on its own threads:
    // - the next payslips are drawn and encrypted, at most kAhead ahead, on threads of a
    //   lower priority than the window's, so that the window, the sending and the log
    //   never wait for them;
    // - one message is on the wire, on a thread of its own;
    // - this thread keeps the log: while a message is on the wire it commits "sending" for
    //   the next one, and the outcome of a message as soon as the next one has gone out.
    // Messages go out one after the other over one connection, in the recipients' order.
    const size_t kAhead = size_t(std::max(2, 2 * QThread::idealThreadCount()));
    struct Made {
        std::optional<QByteArray> pdf;
        QString why; // when there is no PDF
    };
    struct Prepared {
        const MailRecipient* recipient;
        std::future<Made> made;
    };
    std::deque<Prepared> ahead;
    // The recipient's password looked up here, its payslip made on a maker thread. A
    // directory that cannot be read ends the run (db::DbError).
    auto prepare = [&](const MailRecipient* r) {
        QString why;
        std::optional<QString> password;
        try {
            password = PasswordFor(payroll::FindEmployee(conn, r->slip.department, r->slip.name), rule, why);
        } catch (const db::DbError&) {
            throw;
        } catch (const slip::Error& e) {
            why = e.message();
        }
        if (!password) {
            std::promise<Made> none;
            none.set_value({std::nullopt, why});
            ahead.push_back({r, none.get_future()});
            return;
        }
        auto task = std::make_shared<std::packaged_task<Made()>>([slip = &r->slip, company, pw = password->toUtf8()]() -> Made {
            // Linux keeps a nice value per thread: this one yields to the window's thread.
            thread_local const bool lowered = setpriority(PRIO_PROCESS, id_t(gettid()), kMakerNice) == 0;
            Q_UNUSED(lowered);
            try {
                return {pdfcrypt::EncryptPdf(PayslipPdf(*slip, company), pw), QString()};
            } catch (const slip::Error& e) {
                return {std::nullopt, e.message()};
            }
        });
        ahead.push_back({r, task->get_future()});
        payslipMakers->start([task] { (*task)(); });
    };

    // One recipient's turn: the message when its payslip was made (and, once committed,
    // its "sending" line), else why not.
    struct Turn {
        const MailRecipient* recipient;
        std::optional<OutgoingMail> mail;
        QString why;
        qint64 line = 0;
    };
    // What is made ahead reads the recipients: it is waited for however the run ends.
    const auto waitForAhead = qScopeGuard([&ahead] {
        for (Prepared& p : ahead)
            p.made.wait();
    });
    size_t next = 0;
    const QString hint = PasswordRuleHint(rule);
    auto takeTurn = [&]() -> std::optional<Turn> {
        while (next < recipients.size() && ahead.size() < kAhead)
            prepare(recipients[next++]);
        if (ahead.empty())
            return std::nullopt;
        Turn turn{ahead.front().recipient, std::nullopt, QString()};
        Made made = ahead.front().made.get();
        ahead.pop_front();
        if (!made.pdf) {
            turn.why = made.why;
            return turn;
        }
        const payroll::Payslip& slip = turn.recipient->slip;
        OutgoingMail mail;
        mail.to = turn.recipient->email;
        mail.toName = slip.name;
        mail.subject = FillTemplate(settings.subject, company, month, slip.department, slip.name, hint);
        mail.body = FillTemplate(settings.body, company, month, slip.department, slip.name, hint);
        mail.attachmentName = PdfPayslipFileName(slip);
        mail.attachment = std::move(*made.pdf);
        turn.mail = std::move(mail);
        return turn;
    };
    auto tell = [&](const MailRecipient& r, MailState state, const QString& reply) {
        if (!outcome)
            return;
        MailLogLine line;
        line.state = state;
        line.at = Clock::now();
        line.email = r.email;
        line.reply = reply;
        outcome(r, line);
    };
    auto logSending = [&](Turn& turn) {
        if (turn.mail && turn.line == 0)
            turn.line = LogSending(conn, month, turn.recipient->slip.department, turn.recipient->slip.name,
                                   turn.recipient->email, Clock::now());
    };

    MailRun run;
    const int total = int(recipients.size());
    int done = 0;
    bool stop = false;
    auto askWindow = [&] { // the window drawn, and whether 停止 was pressed
        if (!stop && progress && !progress(done, total))
            stop = true;
    };
    std::future<SendResult> wire; // the message on the wire; its end is waited for however the run ends
    const auto waitForWire = qScopeGuard([&wire] {
        if (wire.valid())
            wire.wait();
    });
    bool first = true;
    auto launch = [&](Turn& turn) {
        // Between two messages, the pause the provider asks for (the window stays drawn).
        if (!first && settings.pauseSeconds > 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(settings.pauseSeconds);
            while (!stop && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kPumpMs));
                askWindow();
            }
        }
        first = false;
        tell(*turn.recipient, MailState::Sending, QString());
        auto task = std::make_shared<std::packaged_task<SendResult()>>(
            [&sender, mail = std::move(*turn.mail)] { return sender.send(mail); });
        wire = task->get_future();
        wireThread->start([task] { (*task)(); });
    };

    std::optional<Turn> current = takeTurn();
    if (current && current->mail) {
        logSending(*current);
        launch(*current);
    }
    while (current) {
        // While the current message is on the wire, the next one is readied and its
        // "sending" committed.
        std::optional<Turn> following = stop ? std::nullopt : takeTurn();
        if (following && wire.valid())
            logSending(*following);
        SendResult result;
        if (wire.valid()) {
            // The window stays drawn, and 停止 can be pressed (it cuts the message), while
            // the server answers.
            bool cutAsked = false;
            while (wire.wait_for(std::chrono::milliseconds(kPumpMs)) != std::future_status::ready) {
                askWindow();
                if (stop && !cutAsked) {
                    sender.abort();
                    cutAsked = true;
                }
            }
            result = wire.get();
        }
        ++done;
        askWindow();
        // A server that stopped answering will not answer the next one sooner.
        if (result.timedOut)
            run.timedOut = stop = true;
        if (stop && following) {
            if (following->line != 0)
                ForgetSending(conn, following->line); // it never went out
            following.reset();
        }
        if (!current->mail) { // logged before the next one's "sending": the log keeps the sheet's order
            LogNotMade(conn, month, current->recipient->slip.department, current->recipient->slip.name,
                       current->recipient->email, current->why, Clock::now());
            ++run.failed;
            run.lastFailure = current->why;
            tell(*current->recipient, MailState::Failed, current->why);
        }
        if (following && following->mail) {
            logSending(*following);
            launch(*following);
        }
        if (current->mail && result.cut) {
            ++run.unknown; // its line stays "sending"
            tell(*current->recipient, MailState::Sending, result.reply);
        } else if (current->mail) {
            LogOutcome(conn, current->line, result, Clock::now());
            ++(result.sent ? run.sent : run.failed);
            if (!result.sent)
                run.lastFailure = result.reply;
            tell(*current->recipient, result.sent ? MailState::Sent : MailState::Failed, result.reply);
        }
        current = std::move(following);
    }
    run.stopped = stop && done < total;
    return run;
}

QString MailRunSummary(const MailRun& run)
{
    QString text = run.timedOut  ? QStringLiteral("邮件服务器没有响应，发送已停止！")
                   : run.stopped ? QStringLiteral("发送已停止！")
                                 : QStringLiteral("发送结束！");
    text += QStringLiteral("\n成功发送%1封").arg(run.sent);
    if (run.failed > 0)
        text += QStringLiteral("，%1封失败").arg(run.failed);
    if (run.unknown > 0)
        text += QStringLiteral("，%1封中途停止（状态未知）").arg(run.unknown);
    text += QStringLiteral("。");
    if (!run.lastFailure.isEmpty())
        text += QStringLiteral("\n\n失败原因：%1\n（每人的原因见列表的状态栏，选中一行可看完整原因。）").arg(run.lastFailure);
    return text;
}

} // namespace delivery
