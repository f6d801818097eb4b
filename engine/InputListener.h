// CInputListener: the face of everything that takes mouse and keyboard input.
// Only the listener on top of the input manager's stack is called; it takes
// the top with iCapture and gives it back with iRelease. Buttons are 0 left,
// 1 right, 2 middle; positions are client pixels; keys are DIK scan codes.
#pragma once

class CInputListener {
public:
    CInputListener() = default;
    // A listener that goes away while it holds input leaves the stack first,
    // so the stack never calls a deleted object.
    virtual ~CInputListener();
    CInputListener(const CInputListener&) = delete;
    CInputListener& operator=(const CInputListener&) = delete;

    virtual void OnMousePress(int button, int x, int y) {}
    virtual void OnMouseRelease(int button, int x, int y) {}
    virtual void OnMouseDoubleClick(int button, int x, int y) {}
    virtual void OnMouseHold(int button) {}
    virtual void OnMouseMove(int x, int y) {}
    // Axis 0 is x, 4 is y.
    virtual void OnMouseStop(int axis, int value) {}
    virtual void OnKeyPress(int key) {}
    virtual void OnKeyRelease(int key) {}
    virtual void OnKeyRepeat(int key) {}
    // Losing the top: whatever was held is let go.
    virtual void OnDeactivate();
    virtual void OnActivate() {}

    // Pushes this listener on the application's input manager.
    void iCapture();
    // Takes this listener off the stack, wherever it lies in it.
    void iRelease();
    bool IsCaptured() const { return bCaptured; }

private:
    bool bCaptured = false;
};
