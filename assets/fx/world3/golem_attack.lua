-- Garden 3: the burning golem bites the cursor. One gust of embers bursts
-- out in front of it and scatters, cooling from yellow to ash.

SetTexture("fx/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(40)

pPosition:Init(dLocus + fRange(Vec2(-10, -50), Vec2(10, -30)))
pVelocity:Init(fRange(Vec2(-160, -180), Vec2(160, 10)))
pScale:Init(fRange(0.6, 1.3))
pColor:Init(Color(1, 0.85, 0.3, 1))

pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 220)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(0.9, 0.4, 0.15), fFade(pAge, 1, 800, 0)))
Anim(fExpire(fLess(800, pAge)))

local fired = false

function Update(seconds)
  if gActive and not fired then
    fired = true
    CreateParticles(36)
  end
end
