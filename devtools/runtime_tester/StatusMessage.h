#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>

// One line of the runtime tester's status log; two lines with the same text
// are still two lines.
struct StatusMessage
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)

public:
    QUuid id = QUuid::createUuid();
    QString text;

    QString idText() const { return id.toString(QUuid::WithoutBraces); }
};

Q_DECLARE_METATYPE(StatusMessage)
