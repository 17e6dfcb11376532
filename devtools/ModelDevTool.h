#pragma once

#include "DevTool.h"
#include "DevToolContext.h"

#include "library/WebViewManager.h"

#include <QPointer>
#include <QVariant>

#include <memory>

// A tool whose window shows one Model (made with the tool, never replaced)
// and the avatar library, as the view's required properties "model" and
// "library". Closing the window runs the model's cleanup(); the model keeps
// its avatars and settings for the next showing.
template<typename Model>
class ModelDevTool : public DevTool
{
public:
    ModelDevTool(const DevToolContext &context, const QString &title, const QSize &size, const QSize &minimumSize,
                 const QUrl &view, QObject *parent = nullptr)
        : DevTool(parent)
        , webViewManager(context.library)
        , m_model(std::make_unique<Model>())
    {
        makeWindow(context, title, size, minimumSize, view,
                   {{QStringLiteral("model"), QVariant::fromValue(m_model.get())},
                    {QStringLiteral("library"), QVariant::fromValue(context.library)}});
    }

    ~ModelDevTool() override { releaseWindow(); }

    Model *model() const { return m_model.get(); }

    QPointer<WebViewManager> webViewManager;

protected:
    void windowWillClose() override { m_model->cleanup(); }

private:
    std::unique_ptr<Model> m_model;
};
