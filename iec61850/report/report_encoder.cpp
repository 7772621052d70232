/*
 * Encodes reports and LastApplError messages as unconfirmed BER PDUs. A report is first encoded
 * whole; if it is larger than the PDU limit, encodeReport measures the header and each entry and
 * splits the entries over several PDUs. encodeOne writes both forms, with the segmentation bit
 * deciding whether the segment fields appear. The small write helpers turn flags, times and ids
 * into MMS data elements.
 */
#include "report/report_encoder.h"

#include "iso/ber.h"
#include "mms/mms_data.h"
#include "mms/mms_pdu.h"

namespace iec61850::report {

using namespace ber;

namespace {

// Data CHOICE tags of ISO 9506-2.
constexpr uint32_t kDataStructure = contextC(2);
constexpr uint32_t kDataBoolean = context(3);
constexpr uint32_t kDataBitString = context(4);
constexpr uint32_t kDataInteger = context(5);
constexpr uint32_t kDataUnsigned = context(6);
constexpr uint32_t kDataOctetString = context(9);
constexpr uint32_t kDataVisibleString = context(10);
constexpr uint32_t kDataBinaryTime = context(12);

// Four of these have the same value. A context tag has meaning only inside the element around it,
// so the nesting order in the encoders tells them apart.
constexpr uint32_t kInformationReport = contextC(0);
constexpr uint32_t kListOfAccessResult = contextC(0);
constexpr uint32_t kListOfVariable = contextC(0);
constexpr uint32_t kVariableListName = contextC(1);
constexpr uint32_t kVmdSpecific = context(0);
constexpr uint32_t kByName = contextC(0);

// Room for the frame around the access results: unconfirmed PDU,
// information report, list name and the results' own tag, each with a
// length of up to three octets.
constexpr size_t kReportFrame = 4 * 4 + 5;

// A bit string with bit 0 as the top bit of the first octet. The size is rounded up to whole
// octets, so 10 bits take 2. set does no range check: the bit must be below count.
struct Bits {
    std::vector<uint8_t> bytes;
    int count;
    explicit Bits(int n) : bytes((n + 7) / 8, 0), count(n) {}
    void set(int bit) { bytes[bit / 8] |= uint8_t(0x80 >> (bit % 8)); }
};

// Reason codes: TRG_OPT_* bit n is ReasonCode bit n + 1.
void writeReason(Writer& w, uint8_t reasons)
{
    // Reasons 0x09 has bits 0 and 3 set, which become bits 1 and 4 of the string: octet 0x48. Bit
    // 0 of the string stays clear.
    Bits bits(7);
    for (int n = 0; n < 6; ++n)
        if (reasons & (1 << n))
            bits.set(n + 1);
    w.bitString(kDataBitString, bits.bytes.data(), bits.count);
}

void writeBinaryTime(Writer& w, uint64_t ms)
{
    MmsValuePtr t = MmsValue::newBinaryTime(true);
    t->setBinaryTimeMs(ms);
    const auto& b = t->binaryTimeBytes();
    w.primitive(kDataBinaryTime, b.data(), b.size());
}

// Most significant octet first and always 8 octets: id 258 gives six zero octets, then 1 and 2.
void writeEntryId(Writer& w, uint64_t id)
{
    uint8_t octets[8];
    for (int i = 0; i < 8; ++i)
        octets[i] = uint8_t(id >> (56 - 8 * i));
    w.primitive(kDataOctetString, octets, sizeof octets);
}

bool has(uint16_t optFlds, int bit) { return optFlds & (1u << bit); }

// The header fields up to ConfRev, then SubSeqNum and MoreSegmentsFollow
// when segmented.
void writeHeader(Writer& w, const ReportHeader& h, uint16_t optFlds, int subSeqNum, bool more)
{
    w.text(kDataVisibleString, h.rptId);
    // Copies the flags one by one because the bit order is reversed: kOptSeqNum is 0x0002 in
    // optFlds but 0x40 in the first octet sent. The same optFlds value selects the fields below,
    // so the flags sent match the fields present.
    Bits opt(kOptFldsBits);
    for (int bit = 1; bit < kOptFldsBits; ++bit)
        if (has(optFlds, bit))
            opt.set(bit);
    w.bitString(kDataBitString, opt.bytes.data(), opt.count);
    if (has(optFlds, kOptSeqNum))
        w.unsignedInteger(kDataUnsigned, h.sqNum);
    if (has(optFlds, kOptTimeStamp))
        writeBinaryTime(w, h.timeOfEntryMs);
    if (has(optFlds, kOptDataSet))
        w.text(kDataVisibleString, h.datSet);
    if (has(optFlds, kOptBufOvfl))
        w.boolean(kDataBoolean, false); // nothing is buffered across a gap
    if (has(optFlds, kOptEntryId))
        writeEntryId(w, h.entryId);
    if (has(optFlds, kOptConfRev))
        w.unsignedInteger(kDataUnsigned, h.confRev);
    if (has(optFlds, kOptSegmentation)) {
        w.unsignedInteger(kDataUnsigned, uint64_t(subSeqNum));
        w.boolean(kDataBoolean, more);
    }
}

// first may be null when count is 0, which encodeReport uses to measure a PDU without entries.
std::vector<uint8_t> encodeOne(const ReportHeader& h, uint16_t optFlds, int subSeqNum, bool more,
                               size_t memberCount, const ReportEntry* first, size_t count)
{
    Writer w;
    Writer::Mark pdu = w.begin(mms::tag::kUnconfirmed);
    Writer::Mark report = w.begin(kInformationReport);
    Writer::Mark name = w.begin(kVariableListName);
    w.text(kVmdSpecific, "RPT");
    w.end(name);
    Writer::Mark results = w.begin(kListOfAccessResult);
    writeHeader(w, h, optFlds, subSeqNum, more);
    // Sized by the whole data set, not by the entries sent, so bit positions are member indexes.
    // Each entry's member must be below memberCount.
    Bits inclusion{int(memberCount)};
    for (size_t i = 0; i < count; ++i)
        inclusion.set(int(first[i].member));
    w.bitString(kDataBitString, inclusion.bytes.data(), inclusion.count);
    // References, values and reasons are three separate runs, not grouped per entry. All follow
    // the order of the entries, which must be that of the inclusion bits for a receiver to match
    // them up.
    if (has(optFlds, kOptDataRef))
        for (size_t i = 0; i < count; ++i)
            w.text(kDataVisibleString, *first[i].reference);
    for (size_t i = 0; i < count; ++i)
        mms::writeData(w, *first[i].value);
    if (has(optFlds, kOptReason))
        for (size_t i = 0; i < count; ++i)
            writeReason(w, first[i].reasons);
    w.end(results);
    w.end(report);
    w.end(pdu);
    return w.take();
}

// What one entry adds to a report.
size_t entrySize(const ReportEntry& e, uint16_t optFlds)
{
    Writer w;
    if (has(optFlds, kOptDataRef))
        w.text(kDataVisibleString, *e.reference);
    mms::writeData(w, *e.value);
    if (has(optFlds, kOptReason))
        writeReason(w, e.reasons);
    return w.size();
}

} // namespace

std::vector<std::vector<uint8_t>> encodeReport(const ReportHeader& header, size_t memberCount,
                                               const std::vector<ReportEntry>& entries,
                                               size_t maxPduSize)
{
    std::vector<std::vector<uint8_t>> out;
    // The caller's segmentation bit is dropped here and set again only if the report really has to
    // be split.
    const uint16_t plain = header.optFlds & ~(1u << kOptSegmentation);
    std::vector<uint8_t> whole = encodeOne(header, plain, 0, false, memberCount, entries.data(),
                                           entries.size());
    if (whole.size() <= maxPduSize) {
        out.push_back(std::move(whole));
        return out;
    }
    // Segments: as many entries as fit, each segment with the whole header.
    const uint16_t segmented = plain | (1u << kOptSegmentation);
    // Measured with 0xFFFF so that the sub-sequence number takes as much room as any up to that
    // value. The extra kReportFrame octets leave space for length fields that grow once entries
    // are added.
    const size_t fixed =
        encodeOne(header, segmented, 0xFFFF, true, memberCount, nullptr, 0).size() + kReportFrame;
    if (fixed >= maxPduSize)
        return {};
    size_t begin = 0;
    int subSeqNum = 0;
    while (begin < entries.size()) {
        // With a limit of 1000, a fixed part of 150 and three entries of 400, the first segment
        // takes two entries (950) and is sent with more set; the second takes the third entry
        // (550) with more clear.
        size_t end = begin, used = fixed;
        while (end < entries.size()) {
            const size_t add = entrySize(entries[end], segmented);
            if (used + add > maxPduSize)
                break;
            used += add;
            ++end;
        }
        // Segments already built are discarded too, so the caller gets either the complete report
        // or nothing.
        if (end == begin)
            return {}; // one entry alone is too large
        // The sequence number, entry id and time stay the same in all segments; only the
        // sub-sequence number, counting from 0, and the more flag change.
        out.push_back(encodeOne(header, segmented, subSeqNum++, end < entries.size(), memberCount,
                                entries.data() + begin, end - begin));
        begin = end;
    }
    return out;
}

// Differs from a report in naming its variable through a one-item list of variables instead of a
// variable list name. The single access result is a structure of five elements, with the origin as
// a nested structure of two.
std::vector<uint8_t> encodeLastApplError(const std::string& controlObject, int error,
                                         const ControlOrigin& origin, uint64_t ctlNum,
                                         AddCause cause)
{
    Writer w;
    Writer::Mark pdu = w.begin(mms::tag::kUnconfirmed);
    Writer::Mark report = w.begin(kInformationReport);
    Writer::Mark list = w.begin(kListOfVariable);
    Writer::Mark item = w.begin(kSequence);
    Writer::Mark spec = w.begin(kByName);
    w.text(kVmdSpecific, "LastApplError");
    w.end(spec);
    w.end(item);
    w.end(list);
    Writer::Mark results = w.begin(kListOfAccessResult);
    Writer::Mark s = w.begin(kDataStructure);
    w.text(kDataVisibleString, controlObject);
    w.integer(kDataInteger, error);
    Writer::Mark o = w.begin(kDataStructure);
    w.integer(kDataInteger, origin.orCat);
    w.primitive(kDataOctetString, origin.orIdent.data(), origin.orIdent.size());
    w.end(o);
    w.unsignedInteger(kDataUnsigned, ctlNum);
    w.integer(kDataInteger, static_cast<int>(cause));
    w.end(s);
    w.end(results);
    w.end(report);
    w.end(pdu);
    return w.take();
}

} // namespace iec61850::report
