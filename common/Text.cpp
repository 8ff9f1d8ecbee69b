/*
 * Converts text to and from GBK with Qt's encoder and decoder, and builds the too-long message and
 * file-name-safe text itself. It hands byte length, number and time formatting, and rounding to
 * the db helpers.
 */
#include "common/Text.h"

#include "platform/db/DisplayFormat.h"
#include "platform/db/TextOrder.h"

#include <QStringDecoder>
#include <QStringEncoder>

QByteArray ToGbk(const QString& text)
{
    // A new encoder is made on each call, so no conversion state carries over from one call to the
    // next.
    QStringEncoder enc("GBK");
    return enc(text);
}

QString FromGbk(const QByteArray& bytes)
{
    QStringDecoder dec("GBK");
    return dec(bytes);
}

int GbkLength(const QString& text)
{
    return db::gbkLength(text);
}

QString TooLongMessage(const QString& field, int bytes)
{
    return QStringLiteral("“%1”太长：最多%2个字节（一个汉字占2个字节），请缩短后再保存！").arg(field).arg(bytes);
}

QString FormatFloat(double value, const QString& format)
{
    return db::formatFloat(value, format);
}

QString FormatDateTime(const QDateTime& value, const QString& format)
{
    return db::formatDateTime(value, format);
}

double RoundTo(double value, int decimals)
{
    return db::roundHalfAway(value, decimals);
}

QString SafeFileName(const QString& text)
{
    // Works on a copy and replaces characters in place, so the length never changes.
    QString name = text;
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return name;
}
