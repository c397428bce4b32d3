/*
 * Turns a SPIR-V word stream into the lists of stage inputs, outputs and bound resources that its
 * entry point uses. A single pass over the instructions fills a Module with types, constants,
 * decorations, names, variables and, per function, the ids it touches. The operand counts of the
 * types are then checked, which must come before size_of and scalar_of run, because those index
 * operands directly. Last, the call graph is walked from the entry point, and the variables it
 * reaches are classified, measured and sorted.
 */
#include "platform/gpu/spirv_interface.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace vantric::platform::gpu {

namespace {

// Opcodes, decorations and storage classes of the SPIR-V binary format that the interface needs.
enum Op : std::uint32_t {
    OpName = 5,
    OpEntryPoint = 15,
    OpTypeInt = 21,
    OpTypeFloat = 22,
    OpTypeVector = 23,
    OpTypeMatrix = 24,
    OpTypeImage = 25,
    OpTypeSampler = 26,
    OpTypeSampledImage = 27,
    OpTypeArray = 28,
    OpTypeRuntimeArray = 29,
    OpTypeStruct = 30,
    OpTypePointer = 32,
    OpConstant = 43,
    OpFunction = 54,
    OpFunctionEnd = 56,
    OpFunctionCall = 57,
    OpVariable = 59,
    OpImageTexelPointer = 60,
    OpLoad = 61,
    OpStore = 62,
    OpCopyMemory = 63,
    OpAccessChain = 65,
    OpInBoundsAccessChain = 66,
    OpPtrAccessChain = 67,
    OpArrayLength = 68,
    OpCopyObject = 83,
    // The atomics from here to OpAtomicXor are matched as a number range in the reader's default
    // branch, so these bounds matter even where an opcode between them has no name here.
    OpAtomicLoad = 227,
    OpAtomicStore = 228,
    OpAtomicXor = 242,
    OpDecorate = 71,
    OpMemberDecorate = 72,
};

enum Decoration : std::uint32_t {
    Block = 2,
    BufferBlock = 3,
    ArrayStride = 6,
    MatrixStride = 7,
    BuiltIn = 11,
    NonWritable = 24,
    Location = 30,
    Binding = 33,
    DescriptorSet = 34,
    Offset = 35,
};

enum StorageClass : std::uint32_t {
    UniformConstant = 0,
    Input = 1,
    Uniform = 2,
    Output = 3,
    StorageBuffer = 12,
};

// A type declaration by opcode, with its meaning depending on position: a vector holds {component
// type, count}, a pointer {storage class, pointee type}, an array {element type, id of the length
// constant}.
struct Type {
    std::uint32_t op = 0;
    std::vector<std::uint32_t> operands;  // the words after the result id
};

struct Decorations {
    // Flags such as NonWritable are stored with the value 0, so presence is told by the key and
    // not by the value.
    std::map<std::uint32_t, std::uint32_t> values;  // decoration -> first literal (0 when it has none)
    bool has(std::uint32_t d) const { return values.contains(d); }
    // Gives 0 for a missing decoration as well as for a literal 0; use has() where the two must be
    // told apart, as with Offset.
    std::uint32_t get(std::uint32_t d) const {
        auto it = values.find(d);
        return it == values.end() ? 0 : it->second;
    }
};

// Facts gathered from the instruction stream, joined by SPIR-V result ids. The queries below are
// const and tolerate ids that were never declared.
struct Module {
    std::map<std::uint32_t, Type> types;
    std::map<std::uint32_t, std::uint32_t> constants;  // id -> low word of its value
    std::map<std::uint32_t, Decorations> decorations;
    std::map<std::pair<std::uint32_t, std::uint32_t>, Decorations> member_decorations;
    std::map<std::uint32_t, std::string> names;
    struct Variable {
        std::uint32_t id, pointer_type, storage_class;
    };
    std::vector<Variable> variables;
    // Each OpEntryPoint overwrites this, so the last one read counts. Left at 0 it matches no
    // recorded function, and the resulting interface is empty.
    std::uint32_t entry = 0;
    // Per function: the ids it reaches memory through and the functions it calls.
    struct Function {
        // Also collects local variables and the results of access chains; these do no harm, since
        // the set is only tested against the ids of declared variables.
        std::set<std::uint32_t> referenced;
        std::set<std::uint32_t> calls;
    };
    std::map<std::uint32_t, Function> functions;

    // The globals the entry point uses, through every function it calls (a declared but unused binding does not
    // have to be in the pipeline layout).
    std::set<std::uint32_t> used_by_entry() const {
        // Worklist walk of the call graph. If 4 calls 9 and 12 and both call 15, then 15 is queued
        // twice but its second turn is dropped by seen, which also ends call cycles.
        std::set<std::uint32_t> used, seen;
        std::vector<std::uint32_t> todo{entry};
        while (!todo.empty()) {
            const std::uint32_t f = todo.back();
            todo.pop_back();
            if (!seen.insert(f).second) continue;
            auto it = functions.find(f);
            // A function that neither calls nor touches memory never got a map entry.
            if (it == functions.end()) continue;
            used.insert(it->second.referenced.begin(), it->second.referenced.end());
            todo.insert(todo.end(), it->second.calls.begin(), it->second.calls.end());
        }
        return used;
    }

    const Type* type(std::uint32_t id) const {
        auto it = types.find(id);
        return it == types.end() ? nullptr : &it->second;
    }
    const Decorations& decor(std::uint32_t id) const {
        // The shared empty object lets a reference be returned for undecorated ids without adding
        // entries to the map.
        static const Decorations none;
        auto it = decorations.find(id);
        return it == decorations.end() ? none : it->second;
    }
    const Decorations& member_decor(std::uint32_t id, std::uint32_t member) const {
        static const Decorations none;
        auto it = member_decorations.find({id, member});
        return it == member_decorations.end() ? none : it->second;
    }

    // Bytes of a type as laid out in a block; a runtime array counts one element.
    std::uint64_t size_of(std::uint32_t id, std::uint32_t matrix_stride = 0, int depth = 0) const {
        const Type* t = type(id);
        // The depth limit stops types that refer to themselves from recursing without end; unknown
        // ids count as 0 bytes.
        if (!t || depth > 32) return 0;
        switch (t->op) {
            case OpTypeInt:
            // The first operand is the width in bits, so 32 gives 4 bytes.
            case OpTypeFloat: return t->operands[0] / 8;
            case OpTypeVector: return size_of(t->operands[0], 0, depth + 1) * t->operands[1];
            case OpTypeMatrix: {
                // MatrixStride decorates the struct member, not the matrix type, so it is handed
                // down from there, through arrays too. Three columns of three floats take 48 bytes
                // with a stride of 16, but 36 without one.
                const std::uint64_t column = matrix_stride ? matrix_stride : size_of(t->operands[0], 0, depth + 1);
                return column * t->operands[1];
            }
            case OpTypeArray: {
                // The length operand is an id, not a number. If no OpConstant defined that id, the
                // array counts as 0 bytes.
                auto length = constants.find(t->operands[1]);
                const std::uint64_t n = length == constants.end() ? 0 : length->second;
                const std::uint64_t stride = decor(id).get(ArrayStride);
                return n * (stride ? stride : size_of(t->operands[0], matrix_stride, depth + 1));
            }
            case OpTypeRuntimeArray: {
                const std::uint64_t stride = decor(id).get(ArrayStride);
                return stride ? stride : size_of(t->operands[0], matrix_stride, depth + 1);
            }
            case OpTypeStruct: {
                // The size is the furthest end of a member, since offsets need not ascend. A
                // member without Offset follows directly after the one before it. No tail padding
                // is added: four floats at offset 0 and one float at 16 give 20.
                std::uint64_t end = 0, packed = 0;
                for (std::uint32_t m = 0; m < t->operands.size(); ++m) {
                    const auto& md = member_decor(id, m);
                    const std::uint64_t size = size_of(t->operands[m], md.get(MatrixStride), depth + 1);
                    const std::uint64_t offset = md.has(Offset) ? md.get(Offset) : packed;
                    end = std::max(end, offset + size);
                    packed = offset + size;
                }
                return end;
            }
            default: return 0;
        }
    }

    // Scalar kind and component count of a stage variable's type (arrays count their element).
    std::pair<SpirvScalar, std::uint32_t> scalar_of(std::uint32_t id) const {
        const Type* t = type(id);
        if (!t) return {SpirvScalar::Other, 0};
        switch (t->op) {
            case OpTypeFloat: return {SpirvScalar::Float, 1};
            // The second operand of an integer type is its signedness, non-zero for signed.
            case OpTypeInt: return {t->operands[1] ? SpirvScalar::Sint : SpirvScalar::Uint, 1};
            // The count comes from the vector and the kind from its component type: a vector of
            // three floats gives {Float, 3}. Matrices and structs fall through to {Other, 0}.
            case OpTypeVector: return {scalar_of(t->operands[0]).first, t->operands[1]};
            case OpTypeArray: return scalar_of(t->operands[0]);
            default: return {SpirvScalar::Other, 0};
        }
    }
};

// Unpacks a string stored four characters to a word, lowest byte first, up to the terminating zero
// or the end of the words. The word 0x006c6f63 yields "col".
std::string literal_string(std::span<const std::uint32_t> words) {
    std::string out;
    for (std::uint32_t w : words) {
        for (int b = 0; b < 4; ++b) {
            const char c = static_cast<char>((w >> (8 * b)) & 0xff);
            if (c == '\0') return out;
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

Result<SpirvInterface> read_spirv_interface(std::span<const std::uint32_t> words) {
    // Five header words precede the first instruction. The magic number is compared in host byte
    // order, so a byte-swapped module is refused here.
    if (words.size() < 5 || words[0] != 0x07230203u) return fail("the code is not SPIR-V");
    Module m;
    std::uint32_t function = 0;  // the function being read, 0 outside functions
    for (std::size_t at = 5; at < words.size();) {
        // The first word of an instruction packs its total length, itself included, above the
        // opcode: 0x0004003b is a 4-word OpVariable, which leaves 3 words in args.
        const std::uint32_t count = words[at] >> 16, op = words[at] & 0xffff;
        // A count of 0 would never advance the loop, and one past the end would make the subspan
        // below invalid.
        if (count == 0 || at + count > words.size()) return fail("the SPIR-V code is truncated at word {}", at);
        const auto args = words.subspan(at + 1, count - 1);
        switch (op) {
            case OpName:
                if (!args.empty()) m.names[args[0]] = literal_string(args.subspan(1));
                break;
            case OpEntryPoint:
                // The execution model comes first and the id of the function second.
                if (args.size() >= 2) m.entry = args[1];
                break;
            case OpFunction:
                if (args.size() >= 2) function = args[1];
                break;
            case OpFunctionEnd: function = 0; break;
            case OpFunctionCall:
                // result type, result, callee, arguments (pointers to globals may be passed on)
                if (function && args.size() >= 3) {
                    m.functions[function].calls.insert(args[2]);
                    // Inside the callee a passed pointer goes by its parameter id, so a global
                    // handed over has to be recorded at the call.
                    m.functions[function].referenced.insert(args.begin() + 3, args.end());
                }
                break;
            case OpLoad:
            case OpAccessChain:
            case OpInBoundsAccessChain:
            case OpPtrAccessChain:
            case OpArrayLength:
            case OpImageTexelPointer:
            case OpCopyObject:
                // These share the layout result type, result, source pointer. Recording the base
                // of an access chain is enough: a later load through the chain names the chain's
                // id, not the variable's.
                if (function && args.size() >= 3) m.functions[function].referenced.insert(args[2]);
                break;
            case OpStore:
            case OpAtomicStore:
                // Stores produce no result, so the pointer is the first operand.
                if (function && !args.empty()) m.functions[function].referenced.insert(args[0]);
                break;
            case OpCopyMemory:
                // Both target and source are pointers, and either may be a global.
                if (function && args.size() >= 2) m.functions[function].referenced.insert({args[0], args[1]});
                break;
            case OpTypeInt:
            case OpTypeFloat:
            case OpTypeVector:
            case OpTypeMatrix:
            case OpTypeImage:
            case OpTypeSampler:
            case OpTypeSampledImage:
            case OpTypeArray:
            case OpTypeRuntimeArray:
            case OpTypeStruct:
            case OpTypePointer:
                // Type declarations start with their result id, unlike constants and variables,
                // where the result type comes first.
                if (!args.empty()) m.types[args[0]] = {op, {args.begin() + 1, args.end()}};
                break;
            case OpConstant:
                if (args.size() >= 3) m.constants[args[1]] = args[2];
                break;
            case OpVariable:
                // Reordered from type, id, storage class to the field order of Variable. Variables
                // local to functions land here too and are filtered out by storage class later.
                if (args.size() >= 3) m.variables.push_back({args[1], args[0], args[2]});
                break;
            case OpDecorate:
                if (args.size() >= 2) m.decorations[args[0]].values[args[1]] = args.size() >= 3 ? args[2] : 0;
                break;
            case OpMemberDecorate:
                if (args.size() >= 3)
                    m.member_decorations[{args[0], args[1]}].values[args[2]] = args.size() >= 4 ? args[3] : 0;
                break;
            default:
                // Atomics in this range have the pointer as third operand; OpAtomicStore has none
                // of the leading result ids and is handled in its own case above.
                if (function && op >= OpAtomicLoad && op <= OpAtomicXor && args.size() >= 3)
                    m.functions[function].referenced.insert(args[2]);
                break;
        }
        at += count;
    }

    // Enough operands for what the readers below index.
    for (const auto& [id, t] : m.types) {
        std::size_t needed = 0;
        switch (t.op) {
            case OpTypeInt: case OpTypeVector: case OpTypeMatrix: case OpTypeArray: case OpTypePointer: needed = 2; break;
            case OpTypeFloat: case OpTypeRuntimeArray: needed = 1; break;
            case OpTypeImage: needed = 6; break;
            default: break;
        }
        if (t.operands.size() < needed) return fail("the SPIR-V type %{} is malformed", id);
    }

    const std::set<std::uint32_t> used = m.used_by_entry();
    SpirvInterface out;
    for (const auto& v : m.variables) {
        if (!used.contains(v.id)) continue;
        const Type* pointer = m.type(v.pointer_type);
        if (!pointer || pointer->op != OpTypePointer) continue;
        std::uint32_t pointee = pointer->operands[1];
        const Decorations& d = m.decor(v.id);
        // Checked with contains first, because operator[] would insert an empty name for the id.
        std::string name = m.names.contains(v.id) ? m.names[v.id] : std::string();

        if (v.storage_class == Input || v.storage_class == Output) {
            if (d.has(BuiltIn) || !d.has(Location)) continue;  // built-ins and the gl_PerVertex block
            const auto [scalar, components] = m.scalar_of(pointee);
            SpirvVariable var{d.get(Location), scalar, components, std::move(name)};
            (v.storage_class == Input ? out.inputs : out.outputs).push_back(std::move(var));
            continue;
        }
        if (v.storage_class != UniformConstant && v.storage_class != Uniform && v.storage_class != StorageBuffer)
            continue;
        // One of the two is enough, and the missing one reads as 0: Binding 3 without a set
        // becomes set 0, binding 3.
        if (!d.has(Binding) && !d.has(DescriptorSet)) continue;

        SpirvResource r;
        r.set = d.get(DescriptorSet);
        r.binding = d.get(Binding);
        r.name = std::move(name);
        // Arrays of resources: note the length and look at the element.
        if (const Type* t = m.type(pointee); t && (t->op == OpTypeArray || t->op == OpTypeRuntimeArray)) {
            auto length = t->op == OpTypeArray ? m.constants.find(t->operands[1]) : m.constants.end();
            // 0 marks a runtime array or a length that no OpConstant defines.
            r.array_length = length == m.constants.end() ? 0 : length->second;
            pointee = t->operands[0];
        }
        const Type* t = m.type(pointee);
        if (!t) return fail("the SPIR-V variable %{} has an unknown type", v.id);
        const Decorations& td = m.decor(pointee);
        if (t->op == OpTypeStruct) {
            // A block is read-only if the variable itself is NonWritable or if all its members
            // are. With three members of which two carry the decoration, it still counts as
            // writable.
            bool writable = !d.has(NonWritable);
            if (writable) {
                writable = false;
                for (std::uint32_t member = 0; member < t->operands.size(); ++member)
                    writable = writable || !m.member_decor(pointee, member).has(NonWritable);
            }
            // Storage buffers come in two encodings: the StorageBuffer storage class, or the
            // Uniform class with a BufferBlock decoration on the struct.
            const bool storage = v.storage_class == StorageBuffer || td.has(BufferBlock);
            r.kind = !storage ? SpirvResourceKind::UniformBuffer
                     : writable ? SpirvResourceKind::StorageBuffer
                                : SpirvResourceKind::ReadOnlyStorageBuffer;
            r.block_size = m.size_of(pointee);
            // A block declared without an instance name may leave the variable unnamed, so the
            // name of the struct type stands in.
            if (r.name.empty() && m.names.contains(pointee)) r.name = m.names[pointee];
        } else if (t->op == OpTypeImage) {
            // operands: sampled type, dim, depth, arrayed, multisampled, sampled (1: with a sampler, 2: storage)
            r.kind = t->operands[5] == 2 ? SpirvResourceKind::StorageTexture : SpirvResourceKind::Texture;
            r.sampled_type = m.scalar_of(t->operands[0]).first;
            r.multisampled = t->operands[4] != 0;
        } else if (t->op == OpTypeSampler) {
            r.kind = SpirvResourceKind::Sampler;
        } else if (t->op == OpTypeSampledImage) {
            r.kind = SpirvResourceKind::CombinedImageSampler;
        }
        out.resources.push_back(std::move(r));
    }
    auto by_location = [](const SpirvVariable& a, const SpirvVariable& b) { return a.location < b.location; };
    std::sort(out.inputs.begin(), out.inputs.end(), by_location);
    std::sort(out.outputs.begin(), out.outputs.end(), by_location);
    // Ordered by set first, then binding, so (0, 5) comes before (1, 0). The order of equal keys
    // is unspecified, as std::sort is not stable.
    std::sort(out.resources.begin(), out.resources.end(), [](const SpirvResource& a, const SpirvResource& b) {
        return std::pair(a.set, a.binding) < std::pair(b.set, b.binding);
    });
    return out;
}

}  // namespace vantric::platform::gpu
