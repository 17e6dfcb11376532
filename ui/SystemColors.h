/*
 * Exposes eleven colour properties to QML. Each is read through an instance getter that asks
 * isDarkAppearance() afresh and passes the result to the matching static colour function, so the
 * object caches nothing. All properties share the one notify signal appearanceChanged, so a single
 * emission makes QML re-read every one of them.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The interface's semantic colours. Each follows the light or dark
// appearance, which is judged by the application palette's window colour.
// QML reads them as the singleton SystemColors; C++ asks the statics.
class SystemColors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged)
    Q_PROPERTY(QColor label READ label NOTIFY appearanceChanged)
    Q_PROPERTY(QColor secondaryLabel READ secondaryLabel NOTIFY appearanceChanged)
    Q_PROPERTY(QColor pink READ pink NOTIFY appearanceChanged)
    Q_PROPERTY(QColor blue READ blue NOTIFY appearanceChanged)
    Q_PROPERTY(QColor red READ red NOTIFY appearanceChanged)
    Q_PROPERTY(QColor orange READ orange NOTIFY appearanceChanged)
    Q_PROPERTY(QColor green READ green NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gray READ gray NOTIFY appearanceChanged)
    Q_PROPERTY(QColor purple READ purple NOTIFY appearanceChanged)
    Q_PROPERTY(QColor controlBackground READ controlBackground NOTIFY appearanceChanged)

public:
    explicit SystemColors(QObject *parent = nullptr);

    static bool isDarkAppearance();
    // Each static takes the appearance as a parameter, so C++ code can ask for either scheme
    // without an instance or a check of the current palette.
    static QColor labelColor(bool dark);
    static QColor secondaryLabelColor(bool dark);
    static QColor pinkColor(bool dark);
    static QColor blueColor(bool dark);
    static QColor redColor(bool dark);
    static QColor orangeColor(bool dark);
    static QColor greenColor(bool dark);
    static QColor grayColor(bool dark);
    static QColor purpleColor(bool dark);
    static QColor controlBackgroundColor(bool dark);

    // Getters recompute on every read; each result is only as current as isDarkAppearance() at
    // that moment.
    bool dark() const { return isDarkAppearance(); }
    QColor label() const { return labelColor(dark()); }
    QColor secondaryLabel() const { return secondaryLabelColor(dark()); }
    QColor pink() const { return pinkColor(dark()); }
    QColor blue() const { return blueColor(dark()); }
    QColor red() const { return redColor(dark()); }
    QColor orange() const { return orangeColor(dark()); }
    QColor green() const { return greenColor(dark()); }
    QColor gray() const { return grayColor(dark()); }
    QColor purple() const { return purpleColor(dark()); }
    QColor controlBackground() const { return controlBackgroundColor(dark()); }

Q_SIGNALS:
    void appearanceChanged();

protected:
    // By Qt's contract, returning true stops the event from reaching watched, and false lets it
    // through.
    bool eventFilter(QObject *watched, QEvent *event) override;
};
