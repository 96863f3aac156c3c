#include "bbm/BadBlockMgr.h"

#include "lm/LM_Phapi.h"
#include "platform/ose.h"

BadBlockMgr::~BadBlockMgr() { dbgprintf("BadBlockMgr: dtor\n"); }

void BadBlockMgr::DeleteObj(BadBlockMgr* mgr) {
    if (!mgr) return;
    mgr->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(mgr);
}
