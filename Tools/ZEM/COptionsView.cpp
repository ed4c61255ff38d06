#include "COptionsView.h"

#include "core/CWinLog.h"

namespace {

constexpr int kPageRole = Qt::UserRole;

QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const char* text)
{
    auto* item = new QTreeWidgetItem(parent, QStringList(text));
    return item;
}

QTreeWidgetItem* AddPage(QTreeWidgetItem* parent, const char* text, ePage page)
{
    QTreeWidgetItem* item = AddItem(parent, text);
    item->setData(0, kPageRole, static_cast<int>(page));
    return item;
}

} // namespace

COptionsView::COptionsView(CWinLog& log, std::function<void(ePage)> switchView, QWidget* parent)
    : QTreeWidget(parent), m_log(log), m_switchView(std::move(switchView))
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelchanged(current); });
}

void COptionsView::OnInitialUpdate(bool apManagement)
{
    if (topLevelItemCount() != 0) {
        return;
    }
    const QSignalBlocker blocker(this);
    auto* plc = new QTreeWidgetItem(this, QStringList("PLC Network"));
    AddPage(plc, "Map View", ePage::Map);
    AddPage(plc, "Detailed View", ePage::Detailed);
    AddPage(plc, "Device Setup", ePage::DeviceSetup);
    AddPage(plc, "Advanced", ePage::Advanced);
    AddPage(plc, "Options", ePage::Options);
    if (apManagement) {
        auto* wifi = new QTreeWidgetItem(this, QStringList("WIFI Network"));
        AddPage(wifi, "Map View", ePage::APMap);
    }
    auto* about = new QTreeWidgetItem(this, QStringList("About"));
    about->setData(0, kPageRole, static_cast<int>(ePage::About));
    expandAll();
}

QTreeWidgetItem* COptionsView::ItemOf(ePage page) const
{
    for (QTreeWidgetItemIterator it(const_cast<COptionsView*>(this)); *it != nullptr; ++it) {
        const QVariant data = (*it)->data(0, kPageRole);
        if (data.isValid() && data.toInt() == static_cast<int>(page)) {
            return *it;
        }
    }
    return nullptr;
}

void COptionsView::OnSelchanged(QTreeWidgetItem* current)
{
    m_log.Log(3, "Option Changed...");
    if (current == nullptr) {
        return;
    }
    const QVariant data = current->data(0, kPageRole);
    if (data.isValid() && m_switchView) {
        m_switchView(static_cast<ePage>(data.toInt()));
    }
}
