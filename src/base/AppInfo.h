#pragma once

#include <QString>

class QWidget;

namespace orv {

class Interaction;
enum class MsgButtons;
enum class MsgAnswer;

// The display name: the window caption and the settings section.
inline const QString kDisplayName = QStringLiteral("Orvalis");

// The maker's addresses, kept in this one place.
inline const QString kSupportEmail = QStringLiteral("support@velmora.example");
inline const QString kHomePage = QStringLiteral("https://velmora.example/");
inline const QString kContactPage = QStringLiteral("https://velmora.example/contact/");

// The application title: the caption of every message box that names none of its own.
// Set once by the start-up; until then it is the display name.
QString appTitle();
void setAppTitle(const QString& title);

// A message box without a caption of its own and without an icon.
MsgAnswer msgBox(Interaction& ui, QWidget* owner, const QString& text, MsgButtons buttons);

} // namespace orv
