#pragma once

// The C++ side of the plug-in lake views: the lake itself, over one node per
// component of its tree (HalvanaJSONPluginLakeNode), its scroll areas and
// progress bars, the one shared 1 s tick of its timers, and the pop-up menu
// of its context menus. The QML lake views only bind to these. Main thread.

#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeImages.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeLayout.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeMenu.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeModelFaces.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeNode.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeTextMeasures.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <optional>
#include <vector>

// The plug-in lake on screen: which lake, its frame, its header, its content
// and bottom lists, and the bottom height it reports to the notch.
class HalvanaJSONPluginLakeModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(double lakeWidth READ lakeWidth WRITE setLakeWidth NOTIFY layoutChanged)
    Q_PROPERTY(double lakeHeight READ lakeHeight WRITE setLakeHeight NOTIFY layoutChanged)
    Q_PROPERTY(bool isPill READ isPill WRITE setIsPill NOTIFY layoutChanged)
    Q_PROPERTY(HalvanaJSONPluginLakeFrame frame READ frame NOTIFY layoutChanged)
    Q_PROPERTY(bool hasLake READ hasLake NOTIFY lakeChanged)
    Q_PROPERTY(HalvanaJSONPluginLakeTypes::LakeHeader header READ header NOTIFY lakeChanged)
    Q_PROPERTY(HalvanaJSONPluginLakeNode* leftSlot READ leftSlot NOTIFY lakeChanged)
    Q_PROPERTY(HalvanaJSONPluginLakeNode* rightSlot READ rightSlot NOTIFY lakeChanged)
    Q_PROPERTY(HalvanaJSONPluginLakeHeading heading READ heading NOTIFY lakeChanged)
    Q_PROPERTY(QQmlListProperty<HalvanaJSONPluginLakeNode> content READ content NOTIFY contentListChanged)
    Q_PROPERTY(QQmlListProperty<HalvanaJSONPluginLakeNode> bottom READ bottom NOTIFY bottomListChanged)
    Q_PROPERTY(bool hasBottom READ hasBottom NOTIFY lakeChanged)
    // Whether the content holds a scroll area that takes the remaining height.
    Q_PROPERTY(bool contentFillsHeight READ contentFillsHeight NOTIFY lakeChanged)

public:
    explicit HalvanaJSONPluginLakeModel(QObject* parent = nullptr);
    ~HalvanaJSONPluginLakeModel() override;

    // Where the model reads the lake: made in QML, its engine's renderer
    // services and their lake manager; made in C++, what it is given.
    void setServices(HalvanaJSONPluginRendererServices* services) { m_services = services; }
    void setManager(HalvanaJSONPluginLakeManager* manager);
    // Home folder for drag checks (tests); empty: the user's.
    void setHomeForTesting(const std::filesystem::path& home);
    // Shows this lake, whatever the manager presents, and sends its actions
    // nowhere: a lake drawn where no user sees it.
    void showFixedLake(const HalvanaJSONPluginPresentedLake& presented, const HalvanaJSONPluginLakeSurface& surface);
    bool showsFixedLake() const { return m_fixed.has_value(); }

    void classBegin() override {}
    void componentComplete() override;

    double lakeWidth() const { return m_width; }
    void setLakeWidth(double width);
    double lakeHeight() const { return m_height; }
    void setLakeHeight(double height);
    bool isPill() const { return m_isPill; }
    void setIsPill(bool isPill);
    LakeMetrics metrics() const { return lakeMetrics(m_width, m_height, m_isPill); }
    HalvanaJSONPluginLakeFrame frame() const;

    bool hasLake() const { return m_presented.has_value(); }
    LakeHeader header() const;
    HalvanaJSONPluginLakeNode* leftSlot() const { return m_leftSlot; }
    HalvanaJSONPluginLakeNode* rightSlot() const { return m_rightSlot; }
    HalvanaJSONPluginLakeHeading heading() const;
    QQmlListProperty<HalvanaJSONPluginLakeNode> content();
    QQmlListProperty<HalvanaJSONPluginLakeNode> bottom();
    const std::vector<HalvanaJSONPluginLakeNode*>& contentNodes() const { return m_content; }
    const std::vector<HalvanaJSONPluginLakeNode*>& bottomNodes() const { return m_bottom; }
    bool hasBottom() const { return m_surface && m_hasBottom; }
    bool contentFillsHeight() const;

    // The bottom section measured itself (its height with its top padding).
    Q_INVOKABLE void bottomSectionMeasured(double sectionHeight, double devicePixelRatio);
    // The content height a bottom section of that ideal content height shows.
    Q_INVOKABLE double bottomSectionHeight(double contentHeight) const { return lakeBottomSectionHeight(contentHeight); }
    // A removed bottom section has blurred out: the nodes it kept drawn go.
    Q_INVOKABLE void bottomSectionGone();

signals:
    void layoutChanged();
    void lakeChanged();
    void contentListChanged();
    void bottomListChanged();
    // What the notch should add below the lake.
    void bottomHeightReported(double height);

private:
    void refresh();
    void sendAction(const HalvanaJSONPluginComponent& component, std::optional<double> value);
    HalvanaJSONPluginLakeNode::Context context() const;
    void syncSlot(HalvanaJSONPluginLakeNode*& node, const std::optional<HalvanaJSONPluginComponent>& component, double side);

    QPointer<HalvanaJSONPluginLakeManager> m_manager;
    std::optional<std::pair<HalvanaJSONPluginPresentedLake, HalvanaJSONPluginLakeSurface>> m_fixed;
    // The services' tick; its own for a model given none.
    HalvanaJSONPluginLakeClock& clock();

    QPointer<HalvanaJSONPluginRendererServices> m_services;
    HalvanaJSONPluginLakeClock m_ownClock;
    HalvanaJSONPluginLakeTextMeasures m_measures;
    bool m_complete = false;
    // Made in QML, with views of its nodes.
    bool m_hasViews = false;
    double m_width = TessaroDesignSizes::pluginLakeNormal.width;
    double m_height = TessaroDesignSizes::pluginLakeNormal.height;
    bool m_isPill = false;
    std::optional<HalvanaJSONPluginPresentedLake> m_presented;
    // The presented lake's header fields (its lists live in the nodes).
    std::optional<HalvanaJSONPluginLakeSurface> m_surface;
    bool m_hasBottom = false;
    QString m_iconUrl;
    HalvanaJSONPluginLakeNode* m_leftSlot = nullptr;
    HalvanaJSONPluginLakeNode* m_rightSlot = nullptr;
    std::vector<HalvanaJSONPluginLakeNode*> m_content;
    std::vector<HalvanaJSONPluginLakeNode*> m_bottom;
    // The lake lost its bottom list while its section was shown: the nodes
    // stay, as they were, until the section has gone out.
    bool m_bottomLeaving = false;
    LakeBottomHeightReports m_reports;
    std::filesystem::path m_home;
};
