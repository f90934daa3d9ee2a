#include "ui/widgets/WidgetText.h"

#include "raster/UIPreferences.h"

CKvFont& WidgetText::Font() {
    return CKvUIPreferences::Instance().GetRegularFont();
}
