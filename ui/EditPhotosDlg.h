#pragma once
// The album editing page: the working album, its settings and its items.
#include "ui/PlaceholderPage.h"

class CEditPhotosDlg : public CPlaceholderPage {
  Q_OBJECT
 public:
  explicit CEditPhotosDlg(QWidget* parent = nullptr);
};
