/*
 * Keeps one process-wide StartValues and gives the executable's folder ending in "/".
 */
#include "common/StartValues.h"

#include <QCoreApplication>

StartValues& startValues()
{
    // A function-local static, built on the first call and then shared by every caller.
    static StartValues values;
    return values;
}

QString ExecutableFolder()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}
