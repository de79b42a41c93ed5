#pragma once
// The editor screen's own drawn controls for screen readers: the left pane's tab bar is a
// tab list with a page tab per tab (selected, operated by its action), and every template
// or saved-card entry is a button named by its title. Standard widgets describe
// themselves; these are painted, so they need interfaces of their own.

class ScreenTabBar;

namespace screenaccess {

// Installs the interface factory (once per process).
void install();
// The selected tab changed: screen readers hear of the newly selected page tab.
void tabChanged(ScreenTabBar& bar);

} // namespace screenaccess
