#pragma once
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTest>

#include "TestPaths.h"

// Small file helpers of the tests.

// A file's bytes; empty when it cannot be read.
inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes bytes to a file, making its folders.
inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A PDF's text as pdftotext lays it out, pages split by form feeds; empty on failure.
inline QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What a person would see wrong on a PDF's pages, read back through `mutool trace`: a
// glyph outside the clip around it, a glyph over a frame line, two texts over each other.
// One line a fault; empty when the pages are clean. A checker that cannot run is a fault.
inline QStringList PaperFaults(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral(SLIP_SOURCE_DIR "/tests/support/paper_faults.py"), pdf});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() > 1)
        return {QStringLiteral("the checker failed: ") + QString::fromUtf8(p.readAllStandardError())};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// With SLIP_KEEP_OUTPUT set to a folder, a copy of a written file goes there under the
// current test's name, for a person to look at.
inline void KeepForLooking(const QString& file)
{
    const QString folder = qEnvironmentVariable("SLIP_KEEP_OUTPUT");
    if (folder.isEmpty())
        return;
    QString name = QStringLiteral("%1-%2.%3").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                                  QString::fromLatin1(QTest::currentDataTag()), QFileInfo(file).suffix());
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    QFile::remove(folder + QLatin1Char('/') + name);
    QFile::copy(file, folder + QLatin1Char('/') + name);
}

// The size in points of a PDF's first page, as pdfinfo reads it; empty on failure.
inline QSizeF PdfPageSize(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    if (!p.waitForFinished(30000))
        return {};
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Page size:"))) {
            const QStringList parts = line.mid(10).simplified().split(QLatin1Char(' '));
            if (parts.size() >= 3)
                return QSizeF(parts[0].toDouble(), parts[2].toDouble());
        }
    return {};
}

// Runs an outside program to its end; its exit code (-1 when it crashed or did not end
// within a minute) and what it printed on both streams.
inline std::pair<int, QString> RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {-1, QStringLiteral("did not end")};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError())};
}

// A workbook printed to PDF by LibreOffice, as a person printing it from the spreadsheet
// program would get it; `profile` is a folder of the test's own for LibreOffice's settings.
// The PDF's path beside the workbook, or empty with what LibreOffice said in `said`.
inline QString PrintedByOffice(const QString& office, const QString& workbook, const QString& profile, QString& said)
{
    const QFileInfo book(workbook);
    const QString pdf = book.absolutePath() + QLatin1Char('/') + book.completeBaseName() + QStringLiteral(".pdf");
    QFile::remove(pdf);
    const auto run = RunTool(office, {QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"),
                                      QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                      QStringLiteral("--outdir"), book.absolutePath(), workbook});
    said = run.second;
    // LibreOffice's exit status is not reliable: the file tells.
    return QFileInfo::exists(pdf) ? pdf : QString();
}

// With SLIP_KEEP_OUTPUT set, a screenshot goes there under the current test's name.
inline void KeepShot(const QImage& shot)
{
    const QString folder = qEnvironmentVariable("SLIP_KEEP_OUTPUT");
    if (!folder.isEmpty())
        shot.save(folder + QStringLiteral("/%1.png").arg(QString::fromLatin1(QTest::currentTestFunction())));
}

// What the first page of a PDF draws, read back through `mutool trace`: "texts" (each with
// its "text" and "box" [x0, y0, x1, y1]) and "lines" ([x1, y1, x2, y2]), in points with y
// downwards. Empty on failure.
inline QJsonObject PdfDrawing(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral(SLIP_SOURCE_DIR "/tests/support/pdf_layout.py"), pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The box of the first drawn text that reads exactly `text`; empty when none.
inline QRectF DrawnTextBox(const QJsonObject& drawing, const QString& text)
{
    for (const QJsonValue& t : drawing.value(QStringLiteral("texts")).toArray())
        if (t.toObject().value(QStringLiteral("text")).toString() == text) {
            const QJsonArray b = t.toObject().value(QStringLiteral("box")).toArray();
            return QRectF(QPointF(b[0].toDouble(), b[1].toDouble()), QPointF(b[2].toDouble(), b[3].toDouble()));
        }
    return {};
}
