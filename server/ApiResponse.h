#pragma once

#include "platform/HttpSession.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

// What a route answers. The server writes it out, adding Content-Length.
struct ApiResponse
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    HttpHeaders headers;
    bool dropConnection = false; // close the socket without answering (fault switch)

    static ApiResponse json(const QJsonValue &value, int status = 200);
    static ApiResponse error(int status, const QString &detail);
    static ApiResponse noContent();
    static ApiResponse html(const QString &page, int status = 200);
    static ApiResponse bytes(const QByteArray &contentType, const QByteArray &data);
    static ApiResponse seeOther(const QString &location, const QString &page);
    static ApiResponse dropped();

    ApiResponse &withHeader(const QByteArray &name, const QByteArray &value);

    // Whether the answer to a request with this method carries its body. An
    // answer to HEAD is its head alone; its Content-Length still tells the
    // size of the body it leaves out.
    static bool answersWithBody(QByteArrayView method);
};
