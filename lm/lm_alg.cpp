// The module's process: the signal protocol with the host.
#include "include/VxAlgorithm.h"
#include "lm/lmcon.h"
#include "nand/HYN_H9DA2GH1GHAMBR_FBGA137.h"
#include "platform/ose.h"

void lm_alg_main() {
    LmAlgInit();
    ose::stop(ose::current_process());
}

void LmAlgInit() {
    VxAlgorithm* alg = AlgoCreate();
    if (!alg) {
        dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        static const ose::SIGSELECT progApiSel[] = {1, LM_SIG_PROGAPI};
        ose::SIGNAL* sig = ose::receive(progApiSel);
        dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
        alg->ProgApiPtrSet(reinterpret_cast<LmSigProgApi*>(sig)->api);

        ose::SIGNAL* reply = ose::alloc(sizeof(LmSigAlgorithm), LM_SIG_PROGAPI);
        reinterpret_cast<LmSigAlgorithm*>(reply)->alg = alg;
        ose::send(&reply, ose::sender(&sig));
        dbgprintf("LmAlgInit():  Sent ptr to VxAlgorithm.\n");
        ose::free_buf(&sig);
    }

    static const ose::SIGSELECT anySig[] = {0};
    for (;;) {
        ose::SIGNAL* sig = ose::receive(anySig);
        if (sig->sig_no == LM_SIG_DESTRUCT) {
            if (alg) {
                VxAlgorithm::AlgorithmDestruct(alg);
                alg = nullptr;
            }
            ose::SIGNAL* reply = ose::alloc(sizeof(ose::SIGSELECT), LM_SIG_DESTRUCT);
            ose::send(&reply, ose::sender(&sig));
            ose::free_buf(&sig);
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
            ose::free_buf(&sig);
        }
    }
}
