#pragma once

#include "platform/AppError.h"

// A request that cannot be served as asked: the route answers with `status`
// and a JSON body {"detail": description}.
class HttpError : public AppError
{
public:
    HttpError(int status, const QString &detail);
    int status() const { return m_status; }

    static HttpError badRequest(const QString &detail) { return {400, detail}; }
    static HttpError notFound(const QString &detail) { return {404, detail}; }
    static HttpError conflict(const QString &detail) { return {409, detail}; }

private:
    int m_status;
};
