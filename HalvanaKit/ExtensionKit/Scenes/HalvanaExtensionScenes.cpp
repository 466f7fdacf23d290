/*
 * Gives the QML scene types their fixed identifiers, finds a declared scene by its identifier, and
 * joins the QML activity state to a reader. The reader is made once QML has set the identifiers,
 * and its signals are then passed on as one change signal.
 */
#include "HalvanaKit/ExtensionKit/Scenes/HalvanaExtensionScenes.h"

#include "HalvanaKit/Extensions/HalvanaExtensionDeclaration.h"

namespace {

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

} // namespace

void HalvanaExtensionScene::setContent(QQmlComponent* content)
{
    if (m_content == content)
        return;
    m_content = content;
    emit contentChanged();
}

HalvanaLiveActivity::HalvanaLiveActivity(QObject* parent)
    : HalvanaExtensionScene(text(HalvanaExtensionSceneID::liveActivityCompact), parent)
{
}

HalvanaExtraLiveActivity::HalvanaExtraLiveActivity(QObject* parent)
    : HalvanaExtensionScene(text(HalvanaExtensionSceneID::extraLiveActivity), parent)
{
}

HalvanaSneakPeek::HalvanaSneakPeek(QObject* parent)
    : HalvanaExtensionScene(text(HalvanaExtensionSceneID::liveActivitySneakPeek), parent)
{
}

HalvanaSettings::HalvanaSettings(QObject* parent) : HalvanaExtensionScene(text(HalvanaExtensionSceneID::settings), parent) {}

QString HalvanaExtension::extensionPointIdentifier() const
{
    return text(HalvanaExtensionPoint::identifier);
}

HalvanaExtensionScene* HalvanaExtension::scene(const QString& sceneID) const
{
    // Scenes are tried in declaration order, so when two share an identifier the first one wins.
    for (auto* scene : m_scenes) {
        if (scene->sceneID() == sceneID)
            return scene;
    }
    return nullptr;
}

void HalvanaActivityState::componentComplete()
{
    // QML gives an unset identifier as an empty string; the reader takes that as no activity at
    // all.
    const std::optional<std::string> activity =
        m_activity.isEmpty() ? std::nullopt : std::optional(m_activity.toStdString());
    m_reader = std::make_unique<HalvanaActivityStateReader>(m_bundle.toStdString(), activity);
    for (auto signal : {&HalvanaActivityStateReader::stateChanged, &HalvanaActivityStateReader::decodeErrorChanged,
                        &HalvanaActivityStateReader::isLiquidGlassChanged})
        connect(m_reader.get(), signal, this, &HalvanaActivityState::changed);
    // Until now the getters gave their fallback values, so bindings must read them again from the
    // new reader.
    emit changed();
}
