-- A burst of sparks: forty at once, flying out, fading over a second.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(64)

pVelocity:Init(fRange(Vec2(-80, -80), Vec2(80, 80)))
pScale:Init(fRange(1, 2.5))
pColor:Init(Color(1, 0.7, 0.2, 1))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(1, 0.7, 0.2), fFade(pAge, 1, 1000, 0)))
Anim(fExpire(fLess(1000, pAge)))

local fired = false

function Update(seconds)
  if not fired then
    fired = true
    CreateParticles(40)
  end
end
