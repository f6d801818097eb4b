// The application's pictures, cursors and status label: made by the loader,
// the loading picture held for the first second in full screen only, the help
// picture shown by F1 until a key.
#include "tests/app/AppFixture.h"

#include "game/Cursor.h"
#include "game/ScreenPicture.h"
#include "game/StatusText.h"

#include <platform/dinput.h>

using namespace apptest;

namespace {

class AppPictures : public AppTest {};

TEST_F(AppPictures, LoaderMakesThePicturesCursorsAndLabelAndF1ShowsTheHelp)
{
    Start();
    EXPECT_EQ(pLoading, nullptr); // a window: nothing holds the first second
    ASSERT_NE(app->pHelpPicture, nullptr);
    ASSERT_NE(app->pStatusText, nullptr);
    EXPECT_STREQ(app->pStatusText->szText, "WIN?!");
    EXPECT_FLOAT_EQ(app->pStatusText->fA, 0.2f);
    EXPECT_FLOAT_EQ(app->pStatusText->fB, 0.1f);
    const char* files[] = {"data\\cursor.bmp",    "data\\cursor_b.bmp",  "data\\cursor_d.bmp",
                           "data\\cursor_r.bmp", "data\\cursor_r2.bmp", "data\\cursor_r1.bmp"};
    for (int i = 0; i < CApplication::kCursorCount; ++i) {
        ASSERT_NE(app->pCursors[i], nullptr);
        EXPECT_STREQ(app->pCursors[i]->szPath, files[i]);
    }
    EXPECT_EQ(app->pCursor, app->pCursors[0]);
    EXPECT_EQ(app->pCornerCursor, app->pCursors[3]);
    EXPECT_FALSE(app->pCornerCursor->bVisible);

    for (int i = 0; i < 30; ++i)
        Frame();
    ASSERT_EQ(app->pInputManager->Top(), app);
    app->OnKeyPress(DIK_F1);
    EXPECT_EQ(app->pInputManager->Top(), app->pHelpPicture);
    EXPECT_TRUE(app->pHelpPicture->bShown);
    app->OnKeyPress(DIK_F1); // once only
    app->pInputManager->Top()->OnKeyPress(DIK_SPACE);
    EXPECT_EQ(app->pInputManager->Top(), app);
    EXPECT_FALSE(Device.Render2DList.Contains(app->pHelpPicture));

    // Moves of the pointer move the software cursor.
    app->OnMouseMove(123, 45);
    EXPECT_EQ(app->pCursor->iX, 123);
    EXPECT_EQ(app->pCursor->iY, 45);
}

TEST_F(AppPictures, FullScreenLoadingPictureHoldsTheInputForTheFirstSecond)
{
    Device.bFullScreen = true;
    Start();
    Device.bFullScreen = false;
    ASSERT_NE(pLoading, nullptr);
    EXPECT_EQ(app->pInputManager->Top(), pLoading);
    EXPECT_TRUE(pLoading->bShown);
    for (int i = 0; i < 30 && pLoading; ++i)
        Frame();
    EXPECT_EQ(pLoading, nullptr);
    EXPECT_EQ(app->pInputManager->Top(), app);
}

TEST_F(AppPictures, HelpShownAtShutdownLeavesTheStackClean)
{
    Start();
    for (int i = 0; i < 30; ++i)
        Frame();
    app->ShowHelp();
    ASSERT_EQ(app->pInputManager->Top(), app->pHelpPicture);
    delete app; // the picture goes before the input manager
    app = nullptr;
    EXPECT_EQ(pLoading, nullptr);
}

} // namespace
