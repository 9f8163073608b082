#pragma once

#include <QString>
#include <QStringList>

// Rules of the about window (no widgets).

// The system-information programs tried, in order of preference.
QStringList systemInfoCandidates();
// The first of the candidates found on PATH (full path), or "" when none is.
QString findSystemInfoProgram(const QStringList& candidates = systemInfoCandidates());
// A command line that starts `program` whatever characters its path holds.
QString quotedCommandLine(const QString& program);

// Texts of the about window.
QString aboutCaption(const QString& appTitle);
QString aboutTitleText(const QString& productName);  // "Torimo" -> "T o r i m o"
QString aboutVersionText();
QString aboutDescriptionText();
QString aboutDisclaimerText();
inline const QString kSupportAddress = QStringLiteral("https://torimo.example.jp/support/");
inline const QString kNoSystemInfoMessage = QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません");
