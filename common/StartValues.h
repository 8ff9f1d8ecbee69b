#pragma once
#include <QString>

// Process-wide values set during start-up and read everywhere else.
struct StartValues {
    QString programFolder;  // executable's folder, with a trailing "/"
    QString brand;          // IIS.INI Brand: put before the product name in titles
    QString homePage;       // IIS.INI HomePage
    QString makerName;      // IIS.INI EntName
    QString loginPassword;  // TPara.LogPass; empty means none asked
};

StartValues& startValues();

// The folder of the running executable with a trailing "/".
QString ExecutableFolder();

// The log of failure causes, relative to the program folder (both programs write it).
inline const QString kLogFile = QStringLiteral("Log/SlipDesk.log");

// The program folder followed by a relative path.
QString ProgramPath(const QString& tail);
