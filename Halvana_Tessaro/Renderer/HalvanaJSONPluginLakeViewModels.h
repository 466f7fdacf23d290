#pragma once

// The C++ side of the plug-in lake views: the lake itself, one node per
// component of its tree, its scroll areas and progress bars, the one shared
// 1 s tick of its timers, and the pop-up menu of its context menus. The QML
// lake views only bind to these. Main thread.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginLakeLayout.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// Pops up a context menu as a real menu window (the panel lets clicks outside
// the notch fall through, so a menu drawn inside it could not be used).
namespace HalvanaJSONPluginLakeMenu {
using Presenter = std::function<void(const std::vector<LakeMenuEntry>& entries, QPoint globalPosition,
                                     std::function<void(const std::string& actionID)> choose)>;
void present(const std::vector<LakeMenuEntry>& entries, QPoint globalPosition,
             std::function<void(const std::string& actionID)> choose);
// An empty presenter restores the menu window.
void setForTesting(Presenter presenter);
} // namespace HalvanaJSONPluginLakeMenu

using HalvanaJSONPluginLakeAction = std::function<void(const HalvanaJSONPluginComponent& component, std::optional<double> value)>;

// One scroll area: what it measured, its fades, and its claim on the hovered axis.
class HalvanaJSONPluginLakeScrollModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the lake nodes")
    Q_PROPERTY(bool horizontal READ horizontal CONSTANT)
    Q_PROPERTY(double contentLength READ contentLength WRITE setContentLength NOTIFY changed)
    Q_PROPERTY(double visibleLength READ visibleLength WRITE setVisibleLength NOTIFY changed)
    Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY changed)
    Q_PROPERTY(bool scrollable READ scrollable NOTIFY changed)
    Q_PROPERTY(bool showsTopFade READ showsTopFade NOTIFY changed)
    Q_PROPERTY(bool showsBottomFade READ showsBottomFade NOTIFY changed)
    Q_PROPERTY(double fadeLength READ fadeLength CONSTANT)
public:
    HalvanaJSONPluginLakeScrollModel(LakeScrollAxis axis, QObject* parent = nullptr);
    ~HalvanaJSONPluginLakeScrollModel() override;

    void setSoftFade(std::optional<HalvanaJSONPluginSoftFade> fade);
    bool horizontal() const { return m_area.axis == LakeScrollAxis::horizontal; }
    double contentLength() const { return m_area.contentLength; }
    void setContentLength(double length);
    double visibleLength() const { return m_area.visibleLength; }
    void setVisibleLength(double length);
    double offset() const { return m_area.offset; }
    void setOffset(double offset);
    bool hovering() const { return m_area.isHovering; }
    void setHovering(bool hovering);
    bool scrollable() const { return m_area.isScrollable(); }
    bool showsTopFade() const { return m_area.showsTopFade(); }
    bool showsBottomFade() const { return m_area.showsBottomFade(); }
    double fadeLength() const { return 18; }
    const LakeScrollArea& area() const { return m_area; }

    // Where one wheel step leaves the offset.
    Q_INVOKABLE double wheelTarget(double angleDelta, double pixelDelta) const;
    // The area leaves the screen: it gives up its claim.
    Q_INVOKABLE void disappear();

signals:
    void changed();

private:
    void apply(const std::function<void(LakeScrollArea&)>& change);
    LakeScrollArea m_area;
    bool m_gone = false;
};

// The draggable progress bar: its fraction, labels, and one commit per release.
class HalvanaJSONPluginLakeProgressBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the lake nodes")
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    Q_PROPERTY(double thickness READ thickness NOTIFY changed)
    Q_PROPERTY(bool takesDrags READ takesDrags NOTIFY changed)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY changed)
    Q_PROPERTY(bool hasElapsedText READ hasElapsedText NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(bool hasTotalText READ hasTotalText NOTIFY changed)
    Q_PROPERTY(QColor labelColor READ labelColor NOTIFY changed)
    // The labels a character a cell, digits of one width (10-point text).
    Q_PROPERTY(QStringList elapsedCharacters READ elapsedCharacters NOTIFY changed)
    Q_PROPERTY(QList<qreal> elapsedCellWidths READ elapsedCellWidths NOTIFY changed)
    Q_PROPERTY(QStringList totalCharacters READ totalCharacters NOTIFY changed)
    Q_PROPERTY(QList<qreal> totalCellWidths READ totalCellWidths NOTIFY changed)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY changed)
    Q_PROPERTY(QColor trackColor READ trackColor CONSTANT)
public:
    explicit HalvanaJSONPluginLakeProgressBarModel(HalvanaJSONPluginLakeClock& clock, QObject* parent = nullptr);
    ~HalvanaJSONPluginLakeProgressBarModel() override;

    void setComponent(const HalvanaJSONPluginComponent& component);
    void setOnCommit(std::function<void(double)> onCommit) { m_onCommit = std::move(onCommit); }

    double fraction() const;
    bool dragging() const { return m_dragValue.has_value(); }
    double thickness() const { return lakeProgressBarThickness(dragging()); }
    bool takesDrags() const { return lakeProgressBarTakesDrags(m_component); }
    QString elapsedText() const;
    bool hasElapsedText() const;
    QString totalText() const;
    bool hasTotalText() const;
    QColor labelColor() const;
    QStringList elapsedCharacters() const;
    QList<qreal> elapsedCellWidths() const;
    QStringList totalCharacters() const;
    QList<qreal> totalCellWidths() const;
    QColor fillColor() const;
    QColor trackColor() const { return QColor::fromRgbF(1, 1, 1, 0.13); }
    std::optional<double> committedValue() const { return m_committedValue; }

    // The pointer at x over a bar of width w, while pressed and when released.
    Q_INVOKABLE void dragMoved(double x, double width);
    Q_INVOKABLE void dragEnded(double x, double width);
    // The press was taken away (nothing is sent).
    Q_INVOKABLE void dragCancelled();
    // Reads the clock again (the shared tick, for date ranges).
    void refreshTime();

signals:
    void changed();

private:
    HalvanaJSONPluginComponent m_component;
    bool m_hasComponent = false;
    std::optional<double> m_dragValue;
    std::optional<double> m_committedValue;
    std::function<void(double)> m_onCommit;
    PluginTimePoint m_now;
    QPointer<HalvanaJSONPluginLakeClock> m_clock;
    bool m_ticking = false;
};

// One component of the lake's tree, with its children.
class HalvanaJSONPluginLakeNode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the lake model")
    Q_PROPERTY(int kind READ kind NOTIFY changed)
    Q_PROPERTY(QString componentID READ componentID NOTIFY changed)
    Q_PROPERTY(double paddingTop READ paddingTop NOTIFY changed)
    Q_PROPERTY(double paddingLeading READ paddingLeading NOTIFY changed)
    Q_PROPERTY(double paddingBottom READ paddingBottom NOTIFY changed)
    Q_PROPERTY(double paddingTrailing READ paddingTrailing NOTIFY changed)
    Q_PROPERTY(bool fillsWidth READ fillsWidth NOTIFY changed)
    Q_PROPERTY(bool fillsHeight READ fillsHeight NOTIFY changed)
    Q_PROPERTY(bool isInBottom READ isInBottom NOTIFY changed)
    // Interactions.
    Q_PROPERTY(bool hasContextMenu READ hasContextMenu NOTIFY changed)
    Q_PROPERTY(bool hasDrag READ hasDrag NOTIFY changed)
    // Text and timer.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)
    Q_PROPERTY(int fontWeight READ fontWeight NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(bool numericTransition READ numericTransition NOTIFY changed)
    // Texts with digits are set one character a cell, every digit as wide as
    // the widest (monospaced digits; Qt 6.4 has no tabular-digit feature).
    Q_PROPERTY(bool usesDigitCells READ usesDigitCells NOTIFY textChanged)
    Q_PROPERTY(QStringList textCharacters READ textCharacters NOTIFY textChanged)
    Q_PROPERTY(QList<qreal> textCellWidths READ textCellWidths NOTIFY textChanged)
    // Stacks and scroll areas.
    Q_PROPERTY(QQmlListProperty<HalvanaJSONPluginLakeNode> children READ children NOTIFY childrenChanged)
    Q_PROPERTY(int childCount READ childCount NOTIFY childrenChanged)
    Q_PROPERTY(double spacing READ spacing NOTIFY changed)
    // 0 leading, 1 centre, 2 trailing / 0 top, 1 centre, 2 bottom.
    Q_PROPERTY(int horizontalAlignment READ horizontalAlignment NOTIFY changed)
    Q_PROPERTY(int verticalAlignment READ verticalAlignment NOTIFY changed)
    Q_PROPERTY(HalvanaJSONPluginLakeScrollModel* scrollArea READ scrollArea NOTIFY changed)
    // A vertical scroll area's fixed height (the bottom section), else 0 (it fills).
    Q_PROPERTY(double scrollHeight READ scrollHeight NOTIFY changed)
    // A spacer's length, -1 without one.
    Q_PROPERTY(double spacerLength READ spacerLength NOTIFY changed)
    // Slots.
    Q_PROPERTY(int slotKind READ slotKind NOTIFY changed)
    Q_PROPERTY(double slotSide READ slotSide NOTIFY changed)
    Q_PROPERTY(HalvanaJSONPluginComponentModel* leaf READ leaf CONSTANT)
    Q_PROPERTY(bool imageIsBitmap READ imageIsBitmap NOTIFY imageChanged)
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY imageChanged)
    Q_PROPERTY(bool imageFills READ imageFills NOTIFY changed)
    Q_PROPERTY(double imageCornerRadius READ imageCornerRadius NOTIFY changed)
    Q_PROPERTY(QString symbolUrl READ symbolUrl NOTIFY changed)
    Q_PROPERTY(double symbolSize READ symbolSize NOTIFY changed)
    Q_PROPERTY(QColor ringColor READ ringColor NOTIFY changed)
    Q_PROPERTY(QColor ringTrackColor READ ringTrackColor NOTIFY changed)
    Q_PROPERTY(double ringLineWidth READ ringLineWidth NOTIFY changed)
    Q_PROPERTY(double ringFraction READ ringFraction NOTIFY changed)
    Q_PROPERTY(double haloSize READ haloSize NOTIFY changed)
    Q_PROPERTY(QString helpText READ helpText NOTIFY changed)
    // Capsule button.
    Q_PROPERTY(double capsuleHeight READ capsuleHeight NOTIFY changed)
    Q_PROPERTY(double capsulePadding READ capsulePadding NOTIFY changed)
    Q_PROPERTY(QString capsuleTitle READ capsuleTitle NOTIFY changed)
    Q_PROPERTY(double capsuleTitleSize READ capsuleTitleSize NOTIFY changed)
    Q_PROPERTY(QColor capsuleColor READ capsuleColor NOTIFY changed)
    Q_PROPERTY(QColor capsuleFillColor READ capsuleFillColor NOTIFY changed)
    // Progress bar.
    Q_PROPERTY(HalvanaJSONPluginLakeProgressBarModel* progressBar READ progressBar CONSTANT)

public:
    enum Kind { Nothing, Text, Timer, Slot, Capsule, ProgressBar, VStack, HStack, ZStack, Scroll, Spacer };
    Q_ENUM(Kind)
    enum SlotKindValue { SlotNothing, SlotImage, SlotPlainButton, SlotStatusFaceButton, SlotRingButton, SlotProgress, SlotStatus };
    Q_ENUM(SlotKindValue)

    // Where a node sits: its plug-in, whether in the bottom section, its
    // parent's stack type, its slot side (header slots get theirs).
    struct Context {
        HalvanaJSONPluginInstalledPluginInfo plugin;
        HalvanaJSONPluginLakeAction action;
        bool isInBottom = false;
        std::optional<HalvanaJSONPluginComponentType> parent;
        bool siblingFillsHeight = false;
        std::optional<double> slotSide;
        // Home folder for drag checks; empty: the user's.
        std::filesystem::path home;
        // Where images come from (the lake view's engine's services).
        HalvanaJSONPluginRendererServices* services = nullptr;
    };

    explicit HalvanaJSONPluginLakeNode(HalvanaJSONPluginLakeClock& clock, QObject* parent = nullptr);
    ~HalvanaJSONPluginLakeNode() override;
    void update(const HalvanaJSONPluginComponent& component, const Context& context);
    const HalvanaJSONPluginComponent& component() const { return m_component; }
    const std::vector<HalvanaJSONPluginLakeNode*>& childNodes() const { return m_children; }

    // A tap on the node (buttons, slot buttons): the lake action without a number.
    Q_INVOKABLE void activate();
    // A secondary click at a global position.
    Q_INVOKABLE void showContextMenu(QPointF globalPosition);
    // What a drag that starts now carries (empty: nothing to offer).
    Q_INVOKABLE QVariantMap dragMimeData() const;
    LakeDragPayload dragPayload() const;

    int kind() const { return int(m_kind); }
    QString componentID() const;
    double paddingTop() const { return m_component.padding ? m_component.padding->top : 0; }
    double paddingLeading() const { return m_component.padding ? m_component.padding->leading : 0; }
    double paddingBottom() const { return m_component.padding ? m_component.padding->bottom : 0; }
    double paddingTrailing() const { return m_component.padding ? m_component.padding->trailing : 0; }
    bool fillsWidth() const { return m_fillsWidth; }
    bool fillsHeight() const { return m_fillsHeight; }
    bool isInBottom() const { return m_context.isInBottom; }
    bool hasContextMenu() const { return m_component.contextMenu.has_value(); }
    bool hasDrag() const { return m_component.drag.has_value(); }
    QString text() const { return m_text; }
    double fontSize() const { return lakeTextStyle(m_component).fontSize; }
    int fontWeight() const { return int(lakeTextStyle(m_component).weight); }
    QColor textColor() const;
    bool numericTransition() const { return lakeTextStyle(m_component).numericTransition; }
    bool usesDigitCells() const { return !m_cellWidths.isEmpty(); }
    QStringList textCharacters() const { return m_characters; }
    QList<qreal> textCellWidths() const { return m_cellWidths; }
    QQmlListProperty<HalvanaJSONPluginLakeNode> children();
    int childCount() const { return int(m_children.size()); }
    double spacing() const { return lakeSpacing(m_component); }
    int horizontalAlignment() const;
    int verticalAlignment() const;
    HalvanaJSONPluginLakeScrollModel* scrollArea() const { return m_scroll; }
    double scrollHeight() const;
    double spacerLength() const { return m_component.length.value_or(-1); }
    int slotKind() const { return int(lakeSlotKind(m_component)); }
    double slotSide() const { return m_context.slotSide.value_or(lakeSlotSide(m_component)); }
    HalvanaJSONPluginComponentModel* leaf() const { return m_leaf; }
    bool imageIsBitmap() const { return m_imageUrl.has_value(); }
    QString imageUrl() const { return m_imageUrl.value_or(QString()); }
    bool imageFills() const { return m_component.contentMode == HalvanaJSONPluginImageContentMode::fill; }
    double imageCornerRadius() const { return m_component.cornerRadius.value_or(0); }
    QString symbolUrl() const;
    double symbolSize() const;
    QColor ringColor() const { return pluginTintColor(m_component.tint); }
    QColor ringTrackColor() const;
    double ringLineWidth() const { return lakeRingLineWidth(slotSide()); }
    double ringFraction() const { return progressRingFraction(m_component.value.value_or(0)); }
    double haloSize() const { return 1.45 * slotSide(); }
    QString helpText() const { return QString::fromStdString(pluginButtonHelpText(m_component)); }
    double capsuleHeight() const { return lakeCapsuleMetrics(m_component).height; }
    double capsulePadding() const { return lakeCapsuleMetrics(m_component).horizontalPadding; }
    QString capsuleTitle() const;
    double capsuleTitleSize() const { return lakeCapsuleMetrics(m_component).titleSize; }
    QColor capsuleColor() const;
    QColor capsuleFillColor() const;
    HalvanaJSONPluginLakeProgressBarModel* progressBar() const { return m_progress; }

signals:
    void changed();
    void textChanged();
    void imageChanged();
    void childrenChanged();

private:
    void refreshText();
    void resolveImage();
    void setTicking(bool ticking);

    HalvanaJSONPluginComponent m_component;
    Context m_context;
    LakeComponentKind m_kind = LakeComponentKind::nothing;
    bool m_hasComponent = false;
    bool m_fillsWidth = false;
    bool m_fillsHeight = false;
    QString m_text;
    QStringList m_characters;
    QList<qreal> m_cellWidths;
    std::optional<QString> m_imageUrl;
    std::vector<HalvanaJSONPluginLakeNode*> m_children;
    HalvanaJSONPluginLakeScrollModel* m_scroll = nullptr;
    HalvanaJSONPluginComponentModel* m_leaf;
    HalvanaJSONPluginLakeProgressBarModel* m_progress;
    QMetaObject::Connection m_assetConnection;
    QPointer<HalvanaJSONPluginLakeClock> m_clock;
    bool m_ticking = false;
};

// Keeps a list of nodes in step with a list of components, reusing nodes by
// position so scroll offsets and committed drags survive a patch.
class HalvanaJSONPluginLakeNodeList {
public:
    // True when the list of node objects changed (not just their contents).
    static bool sync(QObject* owner, HalvanaJSONPluginLakeClock& clock, std::vector<HalvanaJSONPluginLakeNode*>& nodes,
                     const std::vector<HalvanaJSONPluginComponent>& components,
                     const HalvanaJSONPluginLakeNode::Context& context);
};

// The plug-in lake on screen: which lake, its frame, its header, its content
// and bottom lists, and the bottom height it reports to the notch.
class TessaroJSONPluginLakeModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(double lakeWidth READ lakeWidth WRITE setLakeWidth NOTIFY layoutChanged)
    Q_PROPERTY(double lakeHeight READ lakeHeight WRITE setLakeHeight NOTIFY layoutChanged)
    Q_PROPERTY(bool isPill READ isPill WRITE setIsPill NOTIFY layoutChanged)
    Q_PROPERTY(double topInset READ topInset NOTIFY layoutChanged)
    Q_PROPERTY(double innerHeight READ innerHeight NOTIFY layoutChanged)
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY layoutChanged)
    Q_PROPERTY(double bottomWidth READ bottomWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool hasLake READ hasLake NOTIFY lakeChanged)
    // 0 none, 1 slot row, 2 default header.
    Q_PROPERTY(int header READ header NOTIFY lakeChanged)
    Q_PROPERTY(HalvanaJSONPluginLakeNode* leftSlot READ leftSlot NOTIFY lakeChanged)
    Q_PROPERTY(HalvanaJSONPluginLakeNode* rightSlot READ rightSlot NOTIFY lakeChanged)
    Q_PROPERTY(bool hasTitle READ hasTitle NOTIFY lakeChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY lakeChanged)
    Q_PROPERTY(QColor titleColor READ titleColor NOTIFY lakeChanged)
    Q_PROPERTY(bool hasSubtitle READ hasSubtitle NOTIFY lakeChanged)
    Q_PROPERTY(QString subtitleText READ subtitleText NOTIFY lakeChanged)
    Q_PROPERTY(QColor subtitleColor READ subtitleColor NOTIFY lakeChanged)
    Q_PROPERTY(QString pluginName READ pluginName NOTIFY lakeChanged)
    Q_PROPERTY(QString pluginIconUrl READ pluginIconUrl NOTIFY lakeChanged)
    Q_PROPERTY(QQmlListProperty<HalvanaJSONPluginLakeNode> content READ content NOTIFY contentListChanged)
    Q_PROPERTY(QQmlListProperty<HalvanaJSONPluginLakeNode> bottom READ bottom NOTIFY bottomListChanged)
    Q_PROPERTY(bool hasBottom READ hasBottom NOTIFY lakeChanged)
    // Whether the content holds a scroll area that takes the remaining height.
    Q_PROPERTY(bool contentFillsHeight READ contentFillsHeight NOTIFY lakeChanged)

public:
    explicit TessaroJSONPluginLakeModel(QObject* parent = nullptr);
    ~TessaroJSONPluginLakeModel() override;

    // Where the model reads the lake: made in QML, its engine's renderer
    // services and their lake manager; made in C++, what it is given.
    void setServices(HalvanaJSONPluginRendererServices* services) { m_services = services; }
    void setManager(HalvanaJSONPluginLakeManager* manager);
    // Home folder for drag checks (tests); empty: the user's.
    void setHomeForTesting(const std::filesystem::path& home);

    void classBegin() override {}
    void componentComplete() override;

    double lakeWidth() const { return m_width; }
    void setLakeWidth(double width);
    double lakeHeight() const { return m_height; }
    void setLakeHeight(double height);
    bool isPill() const { return m_isPill; }
    void setIsPill(bool isPill);
    LakeMetrics metrics() const { return lakeMetrics(m_width, m_height, m_isPill); }
    double topInset() const { return metrics().topInset; }
    double innerHeight() const { return metrics().innerHeight; }
    double contentWidth() const { return metrics().contentWidth; }
    double bottomWidth() const { return metrics().bottomWidth; }

    bool hasLake() const { return m_presented.has_value(); }
    int header() const;
    HalvanaJSONPluginLakeNode* leftSlot() const { return m_leftSlot; }
    HalvanaJSONPluginLakeNode* rightSlot() const { return m_rightSlot; }
    bool hasTitle() const;
    QString titleText() const;
    QColor titleColor() const;
    bool hasSubtitle() const;
    QString subtitleText() const;
    QColor subtitleColor() const;
    QString pluginName() const;
    QString pluginIconUrl() const { return m_iconUrl; }
    QQmlListProperty<HalvanaJSONPluginLakeNode> content();
    QQmlListProperty<HalvanaJSONPluginLakeNode> bottom();
    const std::vector<HalvanaJSONPluginLakeNode*>& contentNodes() const { return m_content; }
    const std::vector<HalvanaJSONPluginLakeNode*>& bottomNodes() const { return m_bottom; }
    bool hasBottom() const { return m_surface && !m_surface->bottom.empty(); }
    bool contentFillsHeight() const;

    // The bottom section measured itself (its height with its top padding).
    Q_INVOKABLE void bottomSectionMeasured(double sectionHeight, double devicePixelRatio);
    // The content height a bottom section of that ideal content height shows.
    Q_INVOKABLE double bottomSectionHeight(double contentHeight) const { return lakeBottomSectionHeight(contentHeight); }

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
    // The services' tick; its own for a model given none.
    HalvanaJSONPluginLakeClock& clock();

    QPointer<HalvanaJSONPluginRendererServices> m_services;
    HalvanaJSONPluginLakeClock m_ownClock;
    bool m_complete = false;
    double m_width = 410;
    double m_height = 192;
    bool m_isPill = false;
    std::optional<HalvanaJSONPluginPresentedLake> m_presented;
    std::optional<HalvanaJSONPluginLakeSurface> m_surface;
    QString m_iconUrl;
    HalvanaJSONPluginLakeNode* m_leftSlot = nullptr;
    HalvanaJSONPluginLakeNode* m_rightSlot = nullptr;
    std::vector<HalvanaJSONPluginLakeNode*> m_content;
    std::vector<HalvanaJSONPluginLakeNode*> m_bottom;
    LakeBottomHeightReports m_reports;
    std::filesystem::path m_home;
};

// The plug-in's icon as an image address: its package icon, else the file
// icon of its executable, else none.
std::optional<QString> lakePluginIconUrl(HalvanaJSONPluginRendererServices& services,
                                        const HalvanaJSONPluginInstalledPluginInfo& plugin);
// A lake image's bitmap address, or none (the view then draws the symbol).
std::optional<QString> lakeImageBitmapUrl(HalvanaJSONPluginRendererServices& services,
                                          const HalvanaJSONPluginInstalledPluginInfo& plugin,
                                          const HalvanaJSONPluginComponent& component);
