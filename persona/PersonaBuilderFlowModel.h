#pragma once

#include "PersonaBuilderViewModel.h"

#include "platform/CancellationToken.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The wizard's own state beside its view model (PersonaBuilderFlowView):
// loading while it is on screen, which of Back, Next and Save may be
// pressed, the step counter, the preview's texts, and Save, which hands the
// built request to the presenter and closes the wizard. Takes ownership of
// the view model it is given.
class PersonaBuilderFlowModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PersonaBuilderViewModel *viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    Q_PROPERTY(QString stepCounterText READ stepCounterText NOTIFY stateChanged)
    Q_PROPERTY(bool canGoToNextStep READ canGoToNextStep NOTIFY stateChanged)
    Q_PROPERTY(bool isBackEnabled READ isBackEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool isNextEnabled READ isNextEnabled NOTIFY stateChanged)
    // Save stands in Next's place on the last step.
    Q_PROPERTY(bool isLastStep READ isLastStep NOTIFY stateChanged)
    Q_PROPERTY(bool isSaveEnabled READ isSaveEnabled NOTIFY stateChanged)
    // The steps' controls take input: not while loading, whose end would
    // overwrite what was typed meanwhile.
    Q_PROPERTY(bool isEditingEnabled READ isEditingEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool hasPreviewHeader READ hasPreviewHeader NOTIFY stateChanged)
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY stateChanged)
    Q_PROPERTY(QString previewDescription READ previewDescription NOTIFY stateChanged)
    Q_PROPERTY(QString previewCoreTraits READ previewCoreTraits NOTIFY stateChanged)
    Q_PROPERTY(QString previewInterests READ previewInterests NOTIFY stateChanged)
    Q_PROPERTY(QString previewTone READ previewTone NOTIFY stateChanged)
    Q_PROPERTY(QString previewStyle READ previewStyle NOTIFY stateChanged)
    // Empty when there is nothing to avoid: the block is not shown.
    Q_PROPERTY(QString previewAvoidedTopics READ previewAvoidedTopics NOTIFY stateChanged)

public:
    static constexpr int previewCoreTraitLimit = 5;
    static constexpr int previewInterestLimit = 7;

    explicit PersonaBuilderFlowModel(QObject *parent = nullptr);
    ~PersonaBuilderFlowModel() override;

    PersonaBuilderViewModel *viewModel() const { return m_viewModel; }
    // Once; the model becomes this object's child.
    void setViewModel(PersonaBuilderViewModel *viewModel);
    bool isSaving() const { return m_isSaving; }

    QString stepCounterText() const;
    bool canGoToNextStep() const;
    bool isBackEnabled() const;
    bool isNextEnabled() const;
    bool isLastStep() const;
    bool isSaveEnabled() const;
    bool isEditingEnabled() const;

    bool hasPreviewHeader() const;
    QString previewTitle() const;
    QString previewDescription() const;
    QString previewCoreTraits() const;
    // The interests the preview starts from: the chosen ones, else the
    // selected preset's.
    QStringList previewInterestBase() const;
    QStringList selectedPresetInterests() const;
    QString previewInterests() const;
    QString previewTone() const;
    QString previewStyle() const;
    QString previewAvoidedTopics() const;

    // The wizard came on screen: loads (the view model decides whether
    // again). Ends an earlier load of this wizard.
    Q_INVOKABLE void start();
    // The wizard left the screen: its load ends.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goNext();
    // Builds the request; hands it on through finished() and closes, or
    // shows "Failed to save persona profile." and stays open.
    Q_INVOKABLE void saveProfile();
    // Close: no request, nothing kept.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void viewModelChanged();
    void isSavingChanged();
    void stateChanged();
    // The finished PersonaProfileUpdateRequest, once per successful Save,
    // just before dismissRequested().
    void finished(const QVariant &request);
    void dismissRequested();

private:
    void setIsSaving(bool saving);

    QPointer<PersonaBuilderViewModel> m_viewModel;
    bool m_isSaving = false;
    CancellationToken m_loadToken;
};
