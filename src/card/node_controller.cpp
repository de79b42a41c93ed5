/*
 * Holds one card's form state in insertion-ordered maps keyed by formId: button flags created
 * false, item-enable flags created true, and one emptiness check per member node.
 * refreshButtonValue links the checks to the flags by running every check of a form and writing
 * whether any answered true into that form's button flag. The getters create flags on first use.
 * changeButtonValue and the refreshes never create a flag, so a form whose buttons never asked for
 * one is left without one.
 */
#include "card/node_controller.h"

namespace {

// A missing formId and an empty one both mean the node belongs to no form.
bool isBlank(const std::optional<std::string>& formId) {
    return !formId || formId->empty();
}

} // namespace

std::shared_ptr<ObservableFlag>
NodeController::getButtonNotifier(const std::optional<std::string>& formId) {
    if (isBlank(formId)) {
        return nullptr;
    }
    if (auto* flag = m_buttonFlags.find(*formId)) {
        return *flag;
    }
    // Every later call for this formId returns the same flag object, so all buttons of a form
    // observe one flag.
    return m_buttonFlags.set(*formId, std::make_shared<ObservableFlag>(false));
}

std::shared_ptr<ObservableFlag>
NodeController::getRealButtonNotifier(const std::optional<std::string>& formId) const {
    if (isBlank(formId)) {
        return nullptr;
    }
    const auto* flag = m_buttonFlags.find(*formId);
    return flag ? *flag : nullptr;
}

void NodeController::changeButtonValue(const std::optional<std::string>& formId, bool value) {
    // A copy: listeners may dispose of the controller while being notified.
    if (auto flag = getRealButtonNotifier(formId)) {
        flag->setValue(value);
    }
}

std::shared_ptr<ObservableFlag> NodeController::getItemEnableNotifier(const std::string& formId) {
    if (auto* flag = m_itemEnableFlags.find(formId)) {
        return *flag;
    }
    return m_itemEnableFlags.set(formId, std::make_shared<ObservableFlag>(true));
}

// Calling again with the same node key replaces that node's check and keeps its place. The form's
// entry is created on its first check.
void NodeController::setEmptyCallback(const std::string& formId, EmptyCheck check, NodeKey node) {
    if (formId.empty()) {
        return;
    }
    EmptyChecks* checks = m_emptyChecks.find(formId);
    if (!checks) {
        checks = &m_emptyChecks.set(formId, EmptyChecks{});
    }
    checks->set(node, std::move(check));
}

const EmptyChecks* NodeController::getEmptyCallback(const std::string& formId) const {
    if (formId.empty()) {
        return nullptr;
    }
    return m_emptyChecks.find(formId);
}

void NodeController::clearCallback() {
    m_emptyChecks.clear();
}

void NodeController::replaceEmptyCallbacks(EmptyCheckRegistry checks) {
    m_emptyChecks = std::move(checks);
}

void NodeController::refreshButtonValue(const std::optional<std::string>& formId) {
    if (isBlank(formId)) {
        return;
    }
    // A form without checks, or with only null checks, gets false, which enables its buttons.
    bool anyEmpty = false;
    if (const EmptyChecks* checks = m_emptyChecks.find(*formId)) {
        // Every check runs, also after one has answered true.
        for (const auto& [node, check] : *checks) {
            if (check && check()) {
                anyEmpty = true;
            }
        }
    }
    changeButtonValue(formId, anyEmpty);
}

void NodeController::refreshAllButton() {
    // Listeners notified by one refresh may change the registry: walk a snapshot.
    std::vector<std::string> formIds;
    formIds.reserve(m_emptyChecks.size());
    for (const auto& entry : m_emptyChecks) {
        formIds.push_back(entry.first);
    }
    // Holds the controller for the whole loop when a shared_ptr owns it, because a listener may
    // drop its last owner. lock gives null when no shared_ptr owns it.
    auto keepAlive = weak_from_this().lock();
    for (const auto& formId : formIds) {
        refreshButtonValue(formId);
    }
}

void NodeController::dispose() {
    m_buttonFlags.clear();
    m_itemEnableFlags.clear();
    m_emptyChecks.clear();
}

void NodeController::runAfterNextFrame(std::function<void()> task) {
    if (m_frameHook) {
        m_frameHook(std::move(task));
    } else {
        // Without a hook the task runs synchronously, before runAfterNextFrame returns.
        task();
    }
}
