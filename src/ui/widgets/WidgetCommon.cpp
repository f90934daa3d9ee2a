#include "ui/widgets/WidgetCommon.h"

#include "raster/UIPreferences.h"
#include "raster/UIResources.h"

CKvFont& WidgetText::Font() {
    return CKvUIPreferences::Instance().GetRegularFont();
}

CKvRasterImage* WidgetImage(const char* name) {
    return g_UIResources ? g_UIResources->GetImage(name) : nullptr;
}
