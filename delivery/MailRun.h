#pragma once
#include "delivery/Mail.h"
#include "delivery/PdfPayslip.h"
#include "payroll/Payslip.h"

#include <functional>
#include <vector>

namespace delivery {

// One line of the send window: a pay row of the month, where its mail goes and what the
// send log says of it.
struct MailRecipient {
    payroll::Payslip slip;
    QString email; // the directory's; the pay row's when the directory has none
    std::optional<MailLogLine> last;
    bool hasEmail() const { return !email.trimmed().isEmpty(); }
    bool sentBefore() const { return last && (last->state == MailState::Sent || last->state == MailState::Sending); }
    bool failedLast() const { return last && last->state == MailState::Failed; }
};

struct MonthRecipients {
    QString company;
    std::vector<MailRecipient> recipients;
};
// The month's payslips with where each goes and what the log says. Throws db::DbError.
MonthRecipients ReadMonthRecipients(const payroll::Company& company, const QString& month);

struct MailRun {
    int sent = 0;
    int failed = 0;
    int unknown = 0;       // cut on the wire by 停止: whether they arrived is unknown
    bool stopped = false;
    bool timedOut = false; // the server stopped answering: the run ended there
    QString lastFailure;   // why the last message failed, in the operator's words
};

// Called after each message with the messages done and in all; false stops the run.
using MailProgress = std::function<bool(int done, int total)>;
// Called as a recipient's line of the send log changes (sending, then its outcome).
using MailOutcome = std::function<void(const MailRecipient& recipient, const MailLogLine& line)>;

// Sends each recipient its encrypted PDF payslip, one message at a time in the recipients'
// order (the next few payslips are drawn and encrypted ahead, on other threads): "sending"
// is logged before a message goes out and the outcome with the server's reply after it; a
// payslip that cannot be made is logged as failed with why. One failure never stops the
// others, but a server that stops answering ends the run (trying every row would wait as
// long again for each). A stop leaves what was made ahead unsent and unlogged and cuts the
// message on the wire, which stays "sending" (状态未知). Progress is also called, with the
// same count, while the server has yet to answer; the settings' pause is kept between two
// messages. Throws db::DbError only when
// the log cannot be written (the run stops there, with the log true to what was sent: a
// message whose outcome could not be written stays "sending").
MailRun SendPayslipMails(db::Connection& conn, const QString& month, const QString& company,
                         const std::vector<const MailRecipient*>& recipients, const MailSettings& settings,
                         PasswordRule rule, MailSender& sender, const MailProgress& progress = {},
                         const MailOutcome& outcome = {});

// The closing message of a run.
QString MailRunSummary(const MailRun& run);

} // namespace delivery
