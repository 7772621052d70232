/*
 * Takes each TSDU through session and presentation to ACSE or MMS, and returns the reply with a
 * flag telling the caller whether to close. The state moves from AwaitConnect to Established or
 * Closed, and nothing leaves Closed. connect() settles the two presentation context ids that
 * data() and release() later check. Input that breaks the protocol ends in abortProtocol().
 */
#include "server/association.h"

#include "iso/acse.h"
#include "iso/presentation.h"
#include "iso/session.h"
#include "mms/mms_dispatch.h"

namespace iec61850 {

namespace {

using session::SpduType;

bool is(const session::Spdu& s, SpduType t) { return s.si == static_cast<uint8_t>(t); }

} // namespace

Association::Output Association::abortProtocol()
{
    state_ = State::Closed;
    return Output{session::abortProtocolError(), true};
}

Association::Output Association::onTsdu(const uint8_t* tsdu, size_t size)
{
    session::Spdu spdu;
    if (state_ == State::Closed || !session::parse(tsdu, size, spdu))
        return abortProtocol();
    // Tested before the state, so a peer can also abort during setup; an abort gets no reply.
    if (is(spdu, SpduType::Abort)) {
        state_ = State::Closed;
        return Output{{}, true};
    }
    if (state_ == State::AwaitConnect) {
        if (!is(spdu, SpduType::Connect) || !spdu.userData)
            return abortProtocol();
        return connect(spdu);
    }
    if (is(spdu, SpduType::DataTransfer))
        return data(spdu.userData, spdu.userDataLength);
    // A Finish without user data cannot carry the release request and falls through to the abort.
    if (is(spdu, SpduType::Finish) && spdu.userData)
        return release(spdu.userData, spdu.userDataLength);
    return abortProtocol();
}

Association::Output Association::connect(const session::Spdu& spdu)
{
    presentation::ConnectRequest cp;
    if (!presentation::parseConnect(spdu.userData, spdu.userDataLength, cp))
        return abortProtocol();
    const presentation::ContextResult contexts = presentation::selectContexts(cp);
    acse::Association aarq;
    // The AARQ must arrive in the context just selected for ACSE, otherwise its bytes are not
    // parsed as one.
    if (!contexts.ok() || cp.userData.contextId != contexts.acseContext ||
        !acse::parseAarq(cp.userData.data, cp.userData.length, aarq))
        return abortProtocol();

    acseContext_ = contexts.acseContext;
    mmsContext_ = contexts.mmsContext;
    std::vector<uint8_t> aare;
    bool accepted = false;
    // An unsupported application context or a refused initiate is answered with a rejecting AARE.
    // Missing MMS data, or data in another context, gets a protocol abort instead.
    if (aarq.applicationContext != acse::kMmsApplicationContext) {
        aare = acse::aareContextNotSupported();
    } else if (!aarq.userData || aarq.userContextId != mmsContext_) {
        return abortProtocol();
    } else {
        std::vector<uint8_t> initiate;
        accepted = mms::answerInitiate(aarq.userData, aarq.userDataLength, negotiated_, initiate);
        aare = accepted ? acse::aareAccepted(mmsContext_, initiate)
                        : acse::aareRejected(mmsContext_, initiate);
    }
    if (!accepted) {
        // The refusing AARE goes back in CPR and REFUSE; then the end.
        state_ = State::Closed;
        return Output{session::refuse(presentation::connectReject(cp, contexts, aare)), true};
    }
    // Connection::serve watches for this change and sets sendUnconfirmed after the accept has been
    // sent, so no report can overtake it.
    state_ = State::Established;
    return Output{session::accept(spdu, presentation::connectAccept(cp, contexts, aare)), false};
}

Association::Output Association::data(const uint8_t* userData, size_t size)
{
    presentation::Pdv pdv;
    if (!presentation::parseUserData(userData, size, pdv) || pdv.contextId != mmsContext_)
        return abortProtocol();
    mms::PduAnswer answer = mms::handlePdu(device_, negotiated_, peer_, pdv.data, pdv.length);
    // An empty answer means there is nothing to send; the association stays open.
    if (answer.pdu.empty())
        return Output{};
    return Output{session::dataTransfer(presentation::userData(mmsContext_, answer.pdu)), false};
}

// Called from the outbox's sender thread while onTsdu may be running. It reads just mmsContext_,
// which is set before the association is established and not changed afterwards.
std::vector<uint8_t> Association::wrapUnconfirmed(const std::vector<uint8_t>& mmsPdu) const
{
    return session::dataTransfer(presentation::userData(mmsContext_, mmsPdu));
}

Association::Output Association::release(const uint8_t* userData, size_t size)
{
    presentation::Pdv pdv;
    // A release request has to come in the ACSE context; one sent in the MMS context is treated as
    // a protocol error.
    if (!presentation::parseUserData(userData, size, pdv) || pdv.contextId != acseContext_ ||
        acse::typeOf(pdv.data, pdv.length) != acse::ApduType::Rlrq)
        return abortProtocol();
    state_ = State::Closed;
    return Output{session::disconnect(presentation::userData(acseContext_, acse::rlre())), true};
}

} // namespace iec61850
