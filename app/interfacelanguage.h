#pragma once

#include <QString>

/// Which catalogues installInterfaceLanguage() found and installed.
struct InterfaceLanguage {
    bool ownTexts = false; ///< tessaly_<locale> from ":/translations"
    bool qtTexts = false;  ///< qtbase_<locale> from Qt's translations folder
};

/**
 * Installs the translation of the interface for @p localeName (such as
 * "de_DE"): Tessaly's own catalogue from ":/translations", and, when there is
 * one, Qt's own catalogue for the same language from the folder Qt was built
 * to look in (QLibraryInfo::TranslationsPath; Debian's qttranslations5-l10n),
 * so that the buttons of the standard dialogs (OK, Cancel, Save) and the
 * file dialogs speak the interface's language. Both are looked up with
 * QTranslator's shortened forms of the name ("de_DE", then "de"). Where
 * Tessaly has no catalogue the interface stays English, and so do Qt's texts:
 * one window in two languages would be worse than one in English.
 *
 * Call once, on the GUI thread, after the application object exists; the
 * translators are its children.
 */
InterfaceLanguage installInterfaceLanguage(const QString& localeName);
