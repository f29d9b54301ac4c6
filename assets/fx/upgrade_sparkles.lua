-- A building's upgrade: golden sparkles rise out of the building all at once
-- when the effect is (re)loaded, drift apart and fade within 1.4 seconds.
-- Every upgradeable building plays it; it runs once per load.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pAge = Allocate(1)
SetNumParticles(48)
SetUpGravity(-30)

pPosition:Init(dLocus + fRange(Vec2(-70, -40), Vec2(70, 50)))
pVelocity:Init(fRange(Vec2(-40, -110), Vec2(40, -20)))
pScale:Init(fRange(0.8, 2.2))
pColor:Init(Color(1, 0.86, 0.35, 1))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(1, 0.86, 0.35), fFade(pAge, 1, 1400, 0)))
Anim(fExpire(fLess(1400, pAge)))

local risen = false

function Update(seconds)
  if not risen then
    risen = true
    CreateParticles(48)
  end
end
