#pragma once
#include "delivery/Passwords.h"
#include "payroll/OutputScope.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace db {
class Connection;
}
namespace payroll {
class Company;
struct Payslip;
}

namespace delivery {

// The PDF encrypted with AES-256 (R6): opening needs userPassword; the owner password is
// random, made for this file alone. Works in memory only. Throws slip::Error.
QByteArray EncryptPdf(const QByteArray& pdf, const QString& userPassword);

// Where a run's PDFs go unless the operator chooses another folder: "PDF/<name>/" in the
// program folder, made when missing. One that cannot be made is refused when a run starts.
QString DefaultPdfFolder(const QString& programFolder, const QString& name);

// "<月度>_<部门>_<姓名>.pdf", characters a file name cannot hold replaced.
QString PdfPayslipFileName(const payroll::Payslip& slip);

struct PdfRunOptions {
    QString folder;
    payroll::OutputScope scope; // the pay rows written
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

// Writes the PDF payslip of every pay row of the month within the scope into the folder,
// each file whole (atomically). Never throws for one employee: a row that cannot be
// written is named with its reason and the others go on.
PdfRun WritePdfPayslips(const payroll::Company& company, const QString& month, const PdfRunOptions& options,
                        const PdfProgress& progress = {});

// One employee's private PDF: whose it is (the directory entry its password comes from),
// its file name, and how its page is drawn (unencrypted, in memory; called on a thread of
// the run's own, never the caller's).
struct PrivatePdf {
    QString department, name;
    QString fileName;
    std::function<QByteArray()> draw;
};

// Writes each file into the folder as WritePdfPayslips does: encrypted with the rule's
// password when asked (a file whose password cannot be made is not written), whole, two
// files of one name told apart, progress after each; never throws for one file. Files
// are drawn, encrypted and written on as many threads as the machine has processors; the
// database is read on the caller's thread only.
PdfRun WritePrivatePdfs(db::Connection& conn, const std::vector<PrivatePdf>& files, const PdfRunOptions& options,
                        const PdfProgress& progress = {});

// The closing message of a run: the count, and at most 20 employees not written with why.
// `what` names the files ("PDF工资条", "个人年度明细").
QString PdfRunSummary(const PdfRun& run, const QString& what = QStringLiteral("PDF工资条"));

} // namespace delivery
