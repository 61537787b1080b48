/*
 * Registers the program's compiled-in resources: the logo collection, which can be registered and
 * released again, and the font collection. Its Montserrat faces are added to the application font
 * database, and the caller gets the names of those that failed. The form font is then set as the
 * application default.
 */
#include "appresources.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QtGlobal>

// Q_INIT_RESOURCE declares the collection's init function in the enclosing
// namespace, so these two live outside namespace shell.
static void initLogoCollection() { Q_INIT_RESOURCE(logo); }
static void cleanupLogoCollection() { Q_CLEANUP_RESOURCE(logo); }
static void initFontCollection() { Q_INIT_RESOURCE(fonts); }

namespace shell {

void registerImages() { initLogoCollection(); }
void unregisterImages() { cleanupLogoCollection(); }

QStringList registerFonts() {
    initFontCollection();
    static const char* const faces[] = {
        ":/fonts/Montserrat-Regular.ttf", ":/fonts/Montserrat-Italic.ttf",
        ":/fonts/Montserrat-Bold.ttf",    ":/fonts/Montserrat-BoldItalic.ttf",
        ":/fonts/Montserrat-Light.ttf",
    };
    QStringList failed;
    for (const char* face : faces)
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(face)) < 0) failed << face;
    // Text asking for Courier New is drawn in Liberation Mono instead.
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    return failed;
}

void useFormDefaultFont() {
    // Sets the application-wide default font from FormFontFamily at FormDefaultPointSize.
    QGuiApplication::setFont(QFont(QString::fromLatin1(FormFontFamily), FormDefaultPointSize));
}

}  // namespace shell
