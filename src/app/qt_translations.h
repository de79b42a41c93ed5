#pragma once
// Qt's own texts (the file dialogs' "Look in", "File name", "Save", "Cancel", the line
// edits' menus) in the interface's language, from Qt's translation catalogues.

#include <QLocale>
#include <QString>
#include <QStringList>

// Where Qt's catalogues are looked for, in order: "translations" beside the shipped assets
// (what a package or an installer ships with the program), then Qt's own folder.
QStringList qtTranslationFolders();

// Loads Qt's catalogues for locale into the application (an English locale needs none; the
// C/POSIX locale, which names no language, gets the Chinese ones of the interface and makes
// Chinese the default locale, so the dialogs' dates read Chinese too); the name
// of the base catalogue's file when it was found, else "". Needs a QCoreApplication; a second
// call replaces what the first installed.
QString installQtTranslations(const QLocale& locale = QLocale());
