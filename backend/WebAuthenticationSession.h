#pragma once

#include "platform/AppError.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

// Why a web sign-in ended without a callback.
class WebAuthenticationError : public AppError
{
public:
    enum class Code { canceledLogin = 1, presentationContextNotProvided = 2, presentationContextInvalid = 3, failed = 4 };

    WebAuthenticationError(Code code, const QString &description)
        : AppError(description)
        , m_code(code)
    {
    }
    Code code() const { return m_code; }

private:
    Code m_code;
};

// The interactive part of a web sign-in: shows the provider's sign-in page
// and completes with the URL of the first navigation to callbackScheme
// (e.g. murrowvane://oauth/callback?code=…&state=…). The sign-in view drives
// it between AuthManager::startGoogleSignIn/startAppleSignIn and
// AuthManager::handleOAuthCallback; BrowserAuthenticationSession implements
// it with the user's browser and the URL-scheme handler.
class WebAuthenticationSession
{
public:
    // Told that the page could not be shown, with its address; the session
    // keeps waiting, so the user can open the page in a browser of their own.
    using PageNotShownHandler = std::function<void(const QUrl &page)>;

    virtual ~WebAuthenticationSession() = default;

    // Throws WebAuthenticationError: canceledLogin when the user ended the
    // sign-in, presentationContextNotProvided when the session could not
    // start at all, failed when the page could not be loaded.
    virtual QCoro::Task<QUrl> start(QUrl url, QString callbackScheme) = 0;
    // Ends a running start() with canceledLogin; nothing when none runs.
    virtual void cancel() = 0;

    void setPageNotShownHandler(PageNotShownHandler handler) { m_pageNotShown = std::move(handler); }

protected:
    void reportPageNotShown(const QUrl &page) const
    {
        if (m_pageNotShown)
            m_pageNotShown(page);
    }

private:
    PageNotShownHandler m_pageNotShown;
};
