// The About box, opened from the main dialog's system menu.
#ifndef KORVAN_ABOUT_ABOUT_DIALOG_H
#define KORVAN_ABOUT_ABOUT_DIALOG_H

#include "framework/afx.h"

class AboutDialog : public CDialog {
  public:
    AboutDialog();
    ~AboutDialog() override;

    const MessageMap* GetMessageMap() const override;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

#endif  // KORVAN_ABOUT_ABOUT_DIALOG_H
