#pragma once
// The item detail page: one photo or video, large.
#include "ui/PlaceholderPage.h"

class CEditPhotoDetailDlg : public CPlaceholderPage {
  Q_OBJECT
 public:
  explicit CEditPhotoDetailDlg(QWidget* parent = nullptr);
};
