/*
 * Returns the current time, or a fixed time that setFixed sets and reset clears.
 */
#include "common/Clock.h"

namespace {
QDateTime g_fixed;
}

QDateTime Clock::now()
{
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime& t)
{
    g_fixed = t;
}

void Clock::reset()
{
    g_fixed = QDateTime();
}
