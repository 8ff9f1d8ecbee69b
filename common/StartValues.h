#pragma once
#include <QString>

// The program's branding, read from IIS.INI at start-up, and the login password in force.
// The company's own values (its folder, connection and parameters) travel as a
// payroll::Company instead.
struct StartValues {
    QString brand;          // IIS.INI Brand: put before the product name in titles
    QString homePage;       // IIS.INI HomePage
    QString makerName;      // IIS.INI EntName
};

StartValues& startValues();

// The folder of the running executable with a trailing "/".
QString ExecutableFolder();

// The log of failure causes, relative to the program folder (both programs write it).
inline const QString kLogFile = QStringLiteral("Log/SlipDesk.log");
