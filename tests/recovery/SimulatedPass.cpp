#include "tests/recovery/SimulatedPass.h"

#include "policy/EngineFit.h"
#include "policy/PassPlan.h"

namespace simulated {
namespace {

PassPlan Plan(const Object& object, const IgnoreRuleVector& policy)
{
    return PlanPass(PassInput{object.local, policy, object.pending, object.recordLeft, object.localUnsaved});
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace

Object Open(const Disk& disk)
{
    Object object;
    if (disk.stored)
        object.local = *disk.stored;
    if (disk.record) {
        object.pending = *disk.record;
        object.recordLeft = true;
    }
    return object;
}

size_t CutPoints(const Object& object, const IgnoreRuleVector& policy)
{
    const PassPlan plan = Plan(object, policy);
    return 2 + plan.sends.size() + (plan.changed ? 1 : 0);
}

namespace {

// The worker's steps with the plan, as ApplyPolicy takes them; `cut`
// answers whether the pass ends at a point.
// `saveFails` is asked just before the stored write, with the object as a
// failed write leaves it.
void Play(Object& object, World& world, const IgnoreRuleVector& policy, const std::function<bool(size_t point)>& cut,
          const std::function<bool(const World&, const Object&)>& saveFails)
{
    if (policy.empty() || cut(0))
        return;
    PassPlan plan = Plan(object, policy);
    if (plan.changed && !plan.record.empty()) {
        world.disk.record = plan.record.Copy();
        object.recordLeft = true;
        object.pending = *world.disk.record;
    }
    for (size_t i = 0; i < plan.sends.size(); ++i) {
        if (cut(1 + i))
            return;
        // The module leaves out what the engine's record cannot carry.
        if (!OverlongRuleField(plan.sends[i]))
            world.engine.Apply(testmodel::ExpectedEntry(plan.sends[i]));
    }
    if (cut(1 + plan.sends.size()) || !plan.changed)
        return;
    object.local = policy;
    object.pending.clear();
    object.localUnsaved = true;
    if (saveFails(world, object))
        return;
    world.disk.stored = policy;
    object.localUnsaved = false;
    if (cut(2 + plan.sends.size()))
        return;
    if (object.recordLeft) {
        world.disk.record.reset();
        object.recordLeft = false;
    }
}

} // namespace

void Pass(Object& object, World& world, const IgnoreRuleVector& policy, PassEnd end, size_t cutPoint)
{
    Play(
        object, world, policy, [&](size_t point) { return end == PassEnd::Cut && point == cutPoint; },
        [&](const World&, const Object&) { return end == PassEnd::SaveFailed; });
}

void PassShowingCuts(Object& object, World& world, const IgnoreRuleVector& policy, const PassObserver& observer)
{
    Play(
        object, world, policy,
        [&](size_t point) {
            observer.cut(point, world);
            return false;
        },
        [&](const World& failed, const Object& living) {
            observer.failedSave(failed, living);
            return false;
        });
}

std::string Describe(const IgnoreRuleVector& rules)
{
    std::string out = "[";
    for (const IgnoreRuleItem& rule : rules) {
        if (out.size() > 1)
            out += ", ";
        out += Narrow(rule.fileName) + " AddRule " + Narrow(rule.addRule) + " FileMon " + Narrow(rule.fileMon);
    }
    return out + "]";
}

} // namespace simulated
