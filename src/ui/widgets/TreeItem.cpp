#include "ui/widgets/TreeItem.h"

#include <memory>

#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/TreeNode.h"

void CKvTreeItem::SetNode(CKvTreeNode* node) {
    const CKvMutexLock lock(&m_mutex);
    m_node = node;
}

void CKvTreeItem::InvalidateNode() {
    // Held while posting: the node clears its link under this mutex before it goes, and its queue then drops the
    // message, so the message never reaches a node that is gone. Only the UI thread touches the window itself.
    const CKvMutexLock lock(&m_mutex);
    if (m_node == nullptr || m_node->GetQueue() == nullptr) return;
    m_node->GetQueue()->PostEvent(
        std::make_unique<CKvMessageEvent>(m_node, this, CKvString(CKvTreeNode::kRepaintMessage)));
}
