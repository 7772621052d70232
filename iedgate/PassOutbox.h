// The serial work of an update pass: panel words, log lines and linkage
// outputs, gathered in order while the pass holds the data-model lock and
// done once it has let go, so that no client request waits on a serial line.
#ifndef VEK_PASSOUTBOX_H
#define VEK_PASSOUTBOX_H

#include <vector>

#include "vektypes.h"

struct PassAction {
    enum Kind : BYTE { PANEL_WORD, LOG_LINE, OUTPUT };
    Kind kind;
    WORD addr, value;       // PANEL_WORD
    BYTE list, idx, ikind;  // LOG_LINE: CSvrWrapper::AlmLog's arguments
    BYTE cmd[2], by;        // OUTPUT: CSvrWrapper::UpdDio's arguments
};

class CPassOutbox {
public:
    CPassOutbox() { m_actions.reserve(MOST_ACTIONS); }

    void Open()
    {
        m_actions.clear();
        m_open = true;
    }
    // What was gathered since Open, in order; nothing more is taken.
    const std::vector<PassAction>& Close()
    {
        m_open = false;
        return m_actions;
    }
    bool IsOpen() const { return m_open; }

    void PanelWord(WORD addr, WORD value) { m_actions.push_back({PassAction::PANEL_WORD, addr, value, 0, 0, 0, {}, 0}); }
    void LogLine(int list, int idx, int ikind)
    {
        m_actions.push_back({PassAction::LOG_LINE, 0, 0, static_cast<BYTE>(list), static_cast<BYTE>(idx),
                             static_cast<BYTE>(ikind), {}, 0});
    }
    void Output(const BYTE* cmd, int by)
    {
        m_actions.push_back({PassAction::OUTPUT, 0, 0, 0, 0, 0, {cmd[0], cmd[1]}, static_cast<BYTE>(by)});
    }

private:
    // A device makes at most a state word, four value words, an alarm line,
    // a linkage line and a linkage output: 16 devices of 8 kinds.
    static const int MOST_ACTIONS = 16 * 8 * 8;

    std::vector<PassAction> m_actions;
    bool m_open = false;
};

#endif
