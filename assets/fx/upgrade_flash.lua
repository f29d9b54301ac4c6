-- A building's upgrade: a soft white flash over the building, a few wide
-- puffs that swell and fade within half a second of the effect's (re)load.
-- Every upgradeable building plays it under its sparkles; it runs once per
-- load.

SetTexture("puff.png")
SetBlendMode(kBlendAdditiveAlpha)

pAge = Allocate(1)
SetNumParticles(6)

pPosition:Init(dLocus + fRange(Vec2(-20, -16), Vec2(20, 16)))
pColor:Init(Color(1, 1, 0.92, 0.9))

pAge:Anim(pAge + fAge())
pScale:Anim(fFade(pAge, 1.5, 500, 5))
pColor:Anim(fAlpha(Vec3(1, 1, 0.92), fFade(pAge, 0.9, 500, 0)))
Anim(fExpire(fLess(500, pAge)))

local flashed = false

function Update(seconds)
  if not flashed then
    flashed = true
    CreateParticles(6)
  end
end
