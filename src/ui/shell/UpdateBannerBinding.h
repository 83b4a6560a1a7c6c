#pragma once
// Ties the sidebar's update banner to the updater: the banner shows while a version is announced and its
// three actions go to the updater.

class SidebarStatusArea;
class Updater;

namespace UpdateBannerBinding {
void bind(SidebarStatusArea& area, Updater& updater);
} // namespace UpdateBannerBinding
