#pragma once
#include "delivery/Directory.h"
#include "paysheet/OutputScope.h"
#include "paysheet/Payslip.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>


namespace delivery {

// How an employee's payslip password is made from the directory.
enum class PasswordRule { IdCardLast6 = 0, MobileLast6 = 1, SlipPassword = 2 };
// The rules as the operator chooses them, in the order of PasswordRule.
QStringList PasswordRuleCaptions();
// The rule told to the employee (in a message's body), never the password itself.
QString PasswordRuleHint(PasswordRule rule);

// The password of an employee under a rule; none, and why in the operator's words, when
// the directory cannot give one (no entry, no or an invalid ID card, no mobile, no slip
// password).
std::optional<QString> PasswordFor(const std::optional<Employee>& entry, PasswordRule rule, QString& why);

// One employee's payslip as a PDF page (A5 landscape), in memory: company and month as
// title, department, name, position, days and day rate when the payslip shows them, the
// earnings and deductions side by side with their amounts, the three totals and the
// remark. The Chinese font is embedded and the text selectable; no text is cut.
QByteArray PayslipPdf(const paysheet::Payslip& slip, const QString& company);

// The PDF encrypted with AES-256 (R6): opening needs userPassword; the owner password is
// random, made for this file alone. Works in memory only. Throws slip::Error.
QByteArray EncryptPdf(const QByteArray& pdf, const QString& userPassword);

// Where a run's PDFs go unless the operator chooses another folder: "PDF/<name>/" in the
// program folder, made when missing. One that cannot be made is refused when a run starts.
QString DefaultPdfFolder(const QString& programFolder, const QString& name);

// "<月度>_<部门>_<姓名>.pdf", characters a file name cannot hold replaced.
QString PdfPayslipFileName(const paysheet::Payslip& slip);

struct PdfRunOptions {
    QString folder;
    paysheet::OutputScope scope; // the pay rows written
    bool encrypt = true;
    PasswordRule rule = PasswordRule::IdCardLast6;
};

struct PdfRun {
    int total = 0;
    int written = 0;
    QStringList notWritten; // "部门 姓名（why）"
    bool stopped = false;
    bool readFailed = false;
};

// Called after each pay row with the rows done and in all; false stops the run.
using PdfProgress = std::function<bool(int done, int total)>;

// Writes the PDF payslip of every pay row of the month into the folder, each file whole
// (atomically). Never throws for one employee: a row that cannot be written is named with
// its reason and the others go on.
PdfRun WritePdfPayslips(db::Connection& conn, const QString& month, const PdfRunOptions& options,
                        const PdfProgress& progress = {});

// One employee's private PDF: whose it is (the directory entry its password comes from),
// its file name, and how its pages are drawn (unencrypted, in memory).
struct PrivatePdf {
    QString department, name;
    QString fileName;
    std::function<QByteArray()> draw;
};

// Writes each file into the folder as WritePdfPayslips does: encrypted with the rule's
// password when asked (a file whose password cannot be made is not written), whole, two
// files of one name told apart, progress after each; never throws for one file.
PdfRun WritePrivatePdfs(db::Connection& conn, const std::vector<PrivatePdf>& files, const PdfRunOptions& options,
                        const PdfProgress& progress = {});

// The closing message of a run: the count, and at most 20 employees not written with why.
// `what` names the files ("PDF工资条", "个人年度明细").
QString PdfRunSummary(const PdfRun& run, const QString& what = QStringLiteral("PDF工资条"));

// The payslips of a month as every private output reads them: the enabled items of the
// month, the settings' amount format and day printing, and the company name.
struct MonthSlips {
    QString company;
    std::vector<paysheet::Payslip> slips;
};
MonthSlips ReadMonthSlips(db::Connection& conn, const QString& month);

} // namespace delivery
